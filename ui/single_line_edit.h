// A one-line text box that never takes a line break: a pasted or dropped multi-line text
// keeps only its first line.
#pragma once

#include <QLineEdit>

namespace zcod {

class SingleLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineEdit(QWidget* parent = nullptr);
};

}  // namespace zcod
