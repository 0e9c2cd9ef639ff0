// Build-time helper: draws the program's vector icon as a square PNG of one size, for the
// desktop's icon theme.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <iostream>

// Status 2 means bad arguments, 1 an unreadable SVG or a failed write; both inputs are checked
// before OUT.png is touched.
int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " ICON.svg SIZE OUT.png\n";
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::cerr << argv[1] << ": not an SVG image\n";
        return 1;
    }
    bool isNumber = false;
    // The whole argument must be a number: "48px" clears isNumber.
    const int size = QByteArray(argv[2]).toInt(&isNumber);
    if (!isNumber || size < 1 || size > 1024) {
        std::cerr << argv[2] << ": not a size from 1 to 1024\n";
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the icon draws nothing.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted and saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Premultiplied alpha suits painting, but PNG stores straight alpha.
    if (!image.convertToFormat(QImage::Format_ARGB32)
             .save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::cerr << argv[3] << ": cannot write\n";
        return 1;
    }
    return 0;
}
