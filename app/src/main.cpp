// Process entry of the Zintu client.
#include "src/lib/start_up.hpp"

int main() { zintu::main_entry(); }
