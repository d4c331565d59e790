#include "lib/app.hpp"

int main() {
  app_lib::run();
  return 0;
}
