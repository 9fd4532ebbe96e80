#pragma once
// Who owns a byte block handed to an SDK object.
namespace corvane {

enum kr_own_buffer_t {
    kr_borrow_buffer = 0,  // the caller keeps the bytes alive
    kr_take_buffer = 1,    // the object takes the bytes and frees them
    kr_copy_buffer = 2,    // the object copies the bytes
};

}  // namespace corvane
