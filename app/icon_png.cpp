// Build-time helper: writes the program's icon as the PNG the desktop's icon theme wants.
#include <QImage>
#include <iostream>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " ICON OUT.png\n";
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull() || icon.size() != QSize(32, 32)) {
        std::cerr << argv[1] << ": not a 32 x 32 image\n";
        return 1;
    }
    if (!icon.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
