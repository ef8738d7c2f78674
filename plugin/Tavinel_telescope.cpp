// The plug-in's exported entry points. Each does the calling-convention work and hands over to
// the core; none lets an exception reach the host.
#include "serial/COMM_tavinel.h"

namespace plugin {

// The port table and port number shared by every export of the loaded library.
serial::SerialLink& Link() {
  static serial::SerialLink link;
  return link;
}

}  // namespace plugin
