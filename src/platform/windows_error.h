#pragma once
// Windows' last error as the errno value that says the same, so both platforms'
// halves of a seam report failures alike (and std::strerror words them).

namespace pixhoard {

int errno_of_last_error();

}  // namespace pixhoard
