// tvk-dos: the same program as the DOS build, which differs in its banner
// and in how it reads the current directory.
#include "app/run.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/report.h"

int main(int argc, char** argv) {
  open_closed_standard_streams();
  install_out_of_memory_handler();
  char** words = command_line_words(argc, argv);
  return run_program(argc, words, Flavour::dos);
}
