#include "app/icons.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, which must
// be the global one: hence a static helper outside any namespace.
static bool register_icons() {
  Q_INIT_RESOURCE(icons);
  return true;
}

void init_icons() {
  static const bool registered = register_icons();
  Q_UNUSED(registered);
}
