// pixhoard-demo-service: the local fake of the photo service with one sample
// account and a few albums of drawn JPEG images, for trying the program without
// the real service. Prints the environment the program needs and runs until
// SIGINT or SIGTERM.
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_service/fake_service.h"

namespace fake = pixhoard::fake;

namespace {

struct Options {
  int https_port = 0;
  int http_port = 0;
  std::string env_file;
};

void usage(std::ostream& out) {
  out << "Usage: pixhoard-demo-service [--https-port N] [--http-port N] [--env-file PATH]\n"
         "  Ports default to 0: any free port on 127.0.0.1.\n"
         "  --env-file writes the printed KEY=VALUE lines to PATH as well.\n"
         "  Runs until SIGINT or SIGTERM.\n";
}

std::optional<int> parse_port(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

// nullopt after printing the reason: bad arguments end the program.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      exit_code = 0;
      return std::nullopt;
    }
    const bool takes_value = arg == "--https-port" || arg == "--http-port" || arg == "--env-file";
    if (!takes_value || i + 1 >= argc) {
      std::cerr << "pixhoard-demo-service: "
                << (takes_value ? "missing value for " : "unknown option ") << arg << "\n";
      usage(std::cerr);
      exit_code = 2;
      return std::nullopt;
    }
    const std::string value = argv[++i];
    if (arg == "--env-file") {
      options.env_file = value;
      continue;
    }
    const std::optional<int> port = parse_port(value);
    if (!port) {
      std::cerr << "pixhoard-demo-service: " << arg << " needs a port from 0 to 65535, not \""
                << value << "\"\n";
      exit_code = 2;
      return std::nullopt;
    }
    (arg == "--https-port" ? options.https_port : options.http_port) = *port;
  }
  return options;
}

std::string random_api_key() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string key;
  for (int i = 0; i < 32; ++i) {
    key.push_back(alphabet[QRandomGenerator::system()->bounded(62)]);
  }
  return key;
}

// A picture that differs per album and image: a sky gradient, a sun, hills,
// some shapes and a caption.
std::string draw_jpeg(const std::string& caption, std::uint32_t seed) {
  QRandomGenerator random(seed);
  QImage image(1024, 768, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  const int hue = random.bounded(360);
  QLinearGradient sky(0, 0, 0, 768);
  sky.setColorAt(0, QColor::fromHsv(hue, 160, 250));
  sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 90, 140));
  painter.fillRect(image.rect(), sky);

  const QPointF sun(150 + random.bounded(724), 90 + random.bounded(180));
  QRadialGradient glow(sun, 110);
  glow.setColorAt(0, QColor(255, 250, 210));
  glow.setColorAt(1, QColor(255, 220, 120, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(sun, 110, 110);

  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath hills;
    const int base = 470 + layer * 90;
    hills.moveTo(0, 768);
    hills.lineTo(0, base);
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
  painter.drawText(caption_box.translated(3, 3), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(caption));
  painter.setPen(Qt::white);
  painter.drawText(caption_box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(caption));
  painter.end();

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 85)) {
    throw std::runtime_error("cannot encode JPEG images (is Qt's jpeg image plugin installed?)");
  }
  return bytes.toStdString();
}

fake::Album make_album(const std::string& id, const std::string& title,
                       std::optional<std::string> category, const std::string& file_stem,
                       int image_count, int& next_image_id) {
  fake::Album album{id, title, std::move(category), {}};
  for (int i = 1; i <= image_count; ++i) {
    const std::string image_id = std::to_string(next_image_id++);
    char file_name[64];
    std::snprintf(file_name, sizeof file_name, "%s-%02d.jpg", file_stem.c_str(), i);
    const std::string caption = title + "  #" + std::to_string(i);
    album.images.push_back({image_id, file_name,
                            draw_jpeg(caption, static_cast<std::uint32_t>(std::stoul(image_id)))});
  }
  return album;
}

fake::Account sample_account() {
  fake::Account account{"demo@pixhoard.test", "demo-password", random_api_key(), {}};
  int next_image_id = 70001;
  account.albums.push_back(make_album("3101", "Lisbon 2025", "Travel", "lisbon", 5, next_image_id));
  account.albums.push_back(
      make_album("3102", "Beach - Day 2", "Family", "beach", 4, next_image_id));
  account.albums.push_back(
      make_album("3103", "Autumn & Leaves", "Nature", "autumn", 3, next_image_id));
  account.albums.push_back(
      make_album("3104", "Sketches", std::nullopt, "sketch", 6, next_image_id));
  return account;
}

// Quotes a value for a POSIX shell unless it is plainly safe as it is.
std::string shell_value(const std::string& value) {
  bool safe = !value.empty();
  for (char c : value) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string("@%+=:,./_-").find(c) != std::string::npos;
    safe = safe && plain;
  }
  if (safe) return value;
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// Written beside the target and renamed, so a script never reads half a file.
void write_env_file(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 0;
  const std::optional<Options> options = parse_options(argc, argv, exit_code);
  if (!options) return exit_code;

  // Only the main thread takes these signals: every thread started later
  // inherits the mask, and sigwait below picks them up.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Painting text needs a GUI application; it never shows a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  try {
    const fake::Account account = sample_account();
    fake::FakeService service(fake::TestCertificates::get(), options->https_port,
                              options->http_port);
    service.add_account(account);

    std::ostringstream env;
    env << "PIXHOARD_API_HOST=" << service.host() << "\n"
        << "PIXHOARD_HTTPS_PORT=" << service.https_port() << "\n"
        << "PIXHOARD_HTTP_PORT=" << service.http_port() << "\n"
        << "PIXHOARD_CA_FILE=" << shell_value(service.ca_file()) << "\n"
        << "PIXHOARD_API_KEY=" << account.api_key << "\n"
        << "PIXHOARD_DEMO_EMAIL=" << shell_value(account.email) << "\n"
        << "PIXHOARD_DEMO_PASSWORD=" << shell_value(account.password) << "\n";
    if (!options->env_file.empty()) write_env_file(options->env_file, env.str());
    std::cout << env.str() << std::flush;

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    std::cerr << "pixhoard-demo-service: stopping on signal " << signal_number << "\n";
  } catch (const std::exception& error) {
    std::cerr << "pixhoard-demo-service: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
