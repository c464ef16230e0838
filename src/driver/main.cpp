// Program entry: the run on the console.
#include <exception>
#include <iostream>

#include "driver/run_driver.h"
#include "support/context.h"

int main(int argc, char** argv) {
  morvelan::Context ctx(std::cout, std::cin);
  int status = 1;
  try {
    status = morvelan::run(ctx, argc, argv);
  } catch (const morvelan::RunStop& stop) {
    status = stop.status();
  } catch (const std::exception& e) {
    std::cout << " Error: " << e.what() << '\n';
    status = 1;
  }
  std::cout.flush();
  return status;
}
