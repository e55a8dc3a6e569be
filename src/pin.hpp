// Module pinning: keeps the loaded image that holds the product's code mapped for the rest
// of the process, even after the host has released every plug-in instance and unloaded the
// module. The product's threads that outlive their instance (a file loader, a dialog, an
// update check) are joined before the module goes (background.hpp, which pins before it
// starts one); what the libraries they use leave running after them (the HTTPS client's
// resolver, abandoned with a check) never finds its code unmapped either.
#pragma once

namespace pin {

// Once per process: pin_current_module. Safe to race; later calls do nothing.
void keep_loaded();
// Looks up the image containing this function and opens it again with no-delete; the
// handle is kept for ever. False when the lookup or the open failed (which is ignored).
bool pin_current_module();

}  // namespace pin
