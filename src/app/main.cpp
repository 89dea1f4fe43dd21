// tvk: checks the board's file directories and draws its roadmap.
#include <new>
#include <stdexcept>

#include "app/run.h"
#include "platform/console.h"
#include "platform/report.h"

int main(int argc, char** argv) {
  open_closed_standard_streams();
  install_out_of_memory_handler();
  try {
    return run_program(argc, argv);
  } catch (const std::bad_alloc&) {
    // A request larger than half the address space is refused by the
    // library itself, without asking operator new and so without the
    // handler: on a 32-bit system a list line of a gigabyte does it. A
    // size beyond what a string or vector may hold ends up here as well.
  } catch (const std::length_error&) {
  }
  // The handler's report and exit code, as for any other allocation that
  // cannot be satisfied.
  if (std::new_handler out_of_memory = std::get_new_handler()) out_of_memory();
  return 3;
}
