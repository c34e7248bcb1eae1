#include "app/window/TabOrder.h"

#include <QRadioButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace taborder {
namespace {

constexpr const char* kTabOrder = "TabOrder";
constexpr const char* kTabStop = "TabStop";

struct Entry {
    int order;
    QWidget* widget;
};

// The participating controls directly below `parent`, looking through non-participating
// widgets, in stored tab order.
QList<QWidget*> OrderedControls(const QWidget* parent) {
    std::vector<Entry> entries;
    QList<QWidget*> pending = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < pending.size(); ++i) {
        QWidget* child = pending[i];
        if (child->isWindow()) continue;
        const QVariant order = child->property(kTabOrder);
        if (order.isValid()) {
            entries.push_back({order.toInt(), child});
        } else {
            pending.append(child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    QList<QWidget*> out;
    for (const Entry& e : entries) out.append(e.widget);
    return out;
}

void AppendTree(const QWidget* parent, QList<QWidget*>& list) {
    for (QWidget* control : OrderedControls(parent)) {
        list.append(control);
        AppendTree(control, list);
    }
}

// Focus given to a widget with a focus proxy goes to the proxy (the page widget inside a web view,
// say), so the proxy's focus policy is the one that says whether Tab reaches it.
const QWidget* FocusTaker(const QWidget* w) {
    for (int hops = 0; hops < 16 && w->focusProxy() != nullptr; ++hops) w = w->focusProxy();
    return w;
}

}  // namespace

QWidget* GetParentForm(const QWidget* control) {
    if (control == nullptr || control->parentWidget() == nullptr) return nullptr;
    QWidget* form = control->window();
    return form == control ? nullptr : form;
}

QList<QWidget*> GetTabOrderList(const QWidget* form) {
    QList<QWidget*> list;
    if (form != nullptr) AppendTree(form, list);
    return list;
}

bool CanFocus(const QWidget* control) {
    const QWidget* form = GetParentForm(control);
    if (form == nullptr) return false;
    return control->isVisibleTo(form) && control->isEnabledTo(form);
}

bool TabStop(const QWidget* control) {
    const QVariant stored = control->property(kTabStop);
    if (const auto* radio = qobject_cast<const QRadioButton*>(control)) {
        // Qt moves the Tab bit of an exclusive radio button's focus policy to whichever button last
        // had the focus, not to the checked one, so the bit says nothing here.
        const bool flag = stored.isValid() ? stored.toBool() : FocusTaker(control)->focusPolicy() != Qt::NoFocus;
        return flag && radio->isChecked();
    }
    return stored.isValid() ? stored.toBool() : (FocusTaker(control)->focusPolicy() & Qt::TabFocus) != 0;
}

bool Showing(const QWidget* control) { return control->isVisible(); }

}  // namespace taborder
