# Precompiled headers for the targets with many sources that all parse the same large headers:
# the Qt widget code and its tests spend most of each compile reading Qt, and the test programs
# read GoogleTest in every file. CMake builds each target's header with that target's own flags,
# so it always matches the sanitizer and warning flags of the files that use it.
#
# Only headers without static objects or other side effects belong here (no <iostream>, no Asio):
# a precompiled header is included in every file of the target, whether the file needs it or not.
# Off by default, so that the release and package builds compile exactly as they always have and
# a source that forgets an include of its own still fails there; the test preset turns it on.
option(MORVANE_PRECOMPILE_HEADERS "Precompile the headers most sources of a target include" OFF)

set(MORVANE_PCH_STD
    <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdio> <cstring> <functional> <memory>
    <optional> <stdexcept> <string> <string_view> <utility> <vector>)
set(MORVANE_PCH_GTEST ${MORVANE_PCH_STD} <gtest/gtest.h>)
set(MORVANE_PCH_QT
    ${MORVANE_PCH_STD} <QAction> <QApplication> <QGroupBox> <QKeyEvent> <QLabel> <QLineEdit>
    <QPlainTextEdit> <QPushButton> <QRadioButton> <QString> <QTimer> <QWidget>)
set(MORVANE_PCH_QT_TEST ${MORVANE_PCH_QT} <QTest> <gtest/gtest.h>)

# morvane_precompile(<target> <list>): gives <target> the headers of the list named (STD, GTEST,
# QT or QT_TEST).
function(morvane_precompile target list)
    if(MORVANE_PRECOMPILE_HEADERS)
        target_precompile_headers(${target} PRIVATE ${MORVANE_PCH_${list}})
    endif()
endfunction()
