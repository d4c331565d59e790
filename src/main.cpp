/*
 * Hands control to the application; the process status is 0 when it returns.
 */
#include "lib/app.hpp"

int main() { app_lib::run(); }
