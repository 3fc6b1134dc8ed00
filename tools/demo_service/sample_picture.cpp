/*
 * Paints a seeded landscape with a caption and returns it as JPEG bytes held in memory. One
 * generator seeded by the caller drives every random choice in drawing order, so the same seed and
 * caption give the same picture. Layers go sky, sun glow, hills, shapes, then the shadowed
 * caption.
 */
#include "sample_picture.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <stdexcept>

namespace pixhoard::demo {

std::string draw_jpeg(const std::string& caption, std::uint32_t seed) {
  // Each bounded() call below takes the next value in sequence, so adding or reordering draws
  // changes the picture for every seed.
  QRandomGenerator random(seed);
  QImage image(1024, 768, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  const int hue = random.bounded(360);
  QLinearGradient sky(0, 0, 0, 768);
  sky.setColorAt(0, QColor::fromHsv(hue, 160, 250));
  // The lower sky colour wraps its hue past 360: hue 340 gives 20.
  sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 90, 140));
  painter.fillRect(image.rect(), sky);

  // The sun's x runs from 150 to 873, so its 110-pixel glow stays inside the 1024 width.
  const QPointF sun(150 + random.bounded(724), 90 + random.bounded(180));
  QRadialGradient glow(sun, 110);
  glow.setColorAt(0, QColor(255, 250, 210));
  glow.setColorAt(1, QColor(255, 220, 120, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(sun, 110, 110);

  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath hills;
    // Bases are 470, 560 and 650. Each nearer layer is painted over the last, lower and darker:
    // value 170, then 130, then 90.
    const int base = 470 + layer * 90;
    hills.moveTo(0, 768);
    hills.lineTo(0, base);
    // Nine curve segments run from x 0 to 1152, past the right edge, before the path closes at the
    // bottom corner.
    for (int x = 0; x <= 1024; x += 128) {
      hills.quadTo(x + 64, base - 60 - random.bounded(90), x + 128, base - random.bounded(40));
    }
    hills.lineTo(1024, 768);
    hills.closeSubpath();
    painter.setBrush(
        QColor::fromHsv((hue + 120 + layer * 15) % 360, 120 + layer * 30, 170 - layer * 40));
    painter.drawPath(hills);
  }

  for (int i = 0; i < 12; ++i) {
    painter.setBrush(QColor::fromHsv(random.bounded(360), 180, 230, 140));
    const QRectF box(random.bounded(960), random.bounded(700), 30 + random.bounded(120),
                     30 + random.bounded(120));
    if (i % 2 == 0) {
      painter.drawEllipse(box);
    } else {
      painter.drawRoundedRect(box, 12, 12);
    }
  }

  QFont font;
  font.setPixelSize(54);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0, 120));
  const QRect caption_box(40, 650, 944, 90);
  // The translucent shadow is drawn first, offset by 3 pixels, so the white text lands on top of
  // it.
  painter.drawText(caption_box.translated(3, 3), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(caption));
  painter.setPen(Qt::white);
  painter.drawText(caption_box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(caption));
  // Painting must end before the image is saved.
  painter.end();

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 85)) {
    throw std::runtime_error("cannot encode JPEG images (is Qt's jpeg image plugin installed?)");
  }
  return bytes.toStdString();
}

}  // namespace pixhoard::demo
