/*
 * Turns a caught exception into text by rethrowing it, since an exception_ptr cannot be read
 * directly.
 */
#include "platform/ui/UiException.h"

std::string DescribeException(std::exception_ptr e) {
    if (!e)
        return "An unknown error occurred.";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}
