// Build tool: writes the program icon as PNG files for the desktop's icon theme,
// <folder>/<size>x<size>/jem.png for each size.
#include "ProgramIcon.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const int size : jem::ProgramIconSizes()) {
        const QString dir = QStringLiteral("%1/%2x%2").arg(folder).arg(size);
        if (!QDir().mkpath(dir) || !jem::ProgramIconImage(size).save(dir + "/jem.png", "PNG")) {
            std::fprintf(stderr, "cannot write the %d pixel icon in %s\n", size, qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
