// Renders the application icon into the PNG sizes of the hicolor theme at build time.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

// render_icons SOURCE.svg OUT_DIR SIZE...: writes OUT_DIR/SIZE.png for every size.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: render_icons SOURCE.svg OUT_DIR SIZE...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "render_icons: cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    if (size <= 0) return 2;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    QString out = QString::fromLocal8Bit(argv[2]) + "/" + QString::number(size) + ".png";
    if (!image.save(out, "PNG")) {
      std::fprintf(stderr, "render_icons: cannot write %s\n", out.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
