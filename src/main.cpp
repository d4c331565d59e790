#include "lib/app.hpp"

int main() { return app_lib::run(); }
