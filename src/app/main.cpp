// tvk and tvk-dll: check the board's file directories and draw its
// roadmap, as the OS/2 build.
#include "app/run.h"
#include "platform/console.h"
#include "platform/report.h"

int main(int argc, char** argv) {
  open_closed_standard_streams();
  install_out_of_memory_handler();
  return run_program(argc, argv, Flavour::os2);
}
