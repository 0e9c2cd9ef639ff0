// Tooltips that read: in colours of enough contrast on any palette, and in lines of a readable
// length.
#pragma once

#include <QString>

namespace zcod {

// The palette's tooltip colours where they read and are no light tip in a dark window, else
// the window's own, now and after every change of the application's palette. Needs the
// QApplication; installLookAndFeel calls it.
void keepToolTipsReadable();

// plain broken into lines of a readable length at its spaces, for a tooltip: Qt shows a plain
// tooltip as one line however long.
QString toolTipText(const QString& plain);

}  // namespace zcod
