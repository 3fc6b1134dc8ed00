/*
 * Registers, once per process through a static initialiser, the families Qt substitutes in order
 * for a missing "MS Sans Serif".
 */
#include "app/fonts.h"

#include <QFont>
#include <QStringList>

void init_fonts() {
  static const bool substituted = [] {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed")});
    return true;
  }();
  Q_UNUSED(substituted);
}
