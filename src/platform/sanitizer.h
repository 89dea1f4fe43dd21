// Whether this build runs under AddressSanitizer (TVK_ADDRESS_SANITIZER), which watches every
// allocation itself and reserves much of the address space.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TVK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVK_ADDRESS_SANITIZER 1
#endif
#endif
