#pragma once

#include <QWidget>

class QGroupBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TCBEditEx;

// A window with the main window's tree of controls and their stored tab order, built in code and
// created in the window's declaration order (so creation order and tab order differ):
// GroupBox1 (e1, e2, GroupBox2 (r1, r2), e3), Memo1, Panel10 > Panel1 > webInfo, plus labels and
// focus-less push buttons that must stay out of the tab-order list. webInfo is built like a web
// view: a widget with no focus policy of its own whose focus goes to an inner page widget (its
// focus proxy); SetWebInfoTabStop switches whether that page takes Tab focus.
class TestForm final : public QWidget {
public:
    TestForm();
    Q_DISABLE_COPY_MOVE(TestForm)

    void SetWebInfoTabStop(bool on);

    QPlainTextEdit* Memo1;
    QGroupBox* GroupBox1;
    TCBEditEx* e1;
    QLabel* Label1;
    QLabel* Label2;
    TCBEditEx* e2;
    QGroupBox* GroupBox2;
    QRadioButton* r1;
    QRadioButton* r2;
    QLabel* Label3;
    QPushButton* bAuto;
    QPushButton* bMake;
    QFrame* Panel10;
    QPushButton* bClipbord;
    QPushButton* SpeedButton1;
    TCBEditEx* e3;
    QFrame* Panel1;
    QWidget* webInfo;
};
