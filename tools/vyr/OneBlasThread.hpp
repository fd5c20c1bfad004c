#pragma once

namespace vyr::host {

/// Unless the user chose a BLAS thread count, sets OpenBLAS's to one and runs the program
/// afresh in place of this process, with the same arguments; returns when the count was chosen
/// or the program cannot be run again. Called first in main.
void restartWithOneBlasThread(char** argv);

}  // namespace vyr::host
