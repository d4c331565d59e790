#include "lib/app.hpp"

namespace app_lib {

void run() {}

}  // namespace app_lib
