// The larkspur program.
#include "main/app_main.hpp"

int main() { return larkspur::app_main(); }
