// Whether this build runs under AddressSanitizer, which watches every
// allocation itself and reserves much of the address space.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TVK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVK_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TVK_ADDRESS_SANITIZER
inline constexpr bool built_with_address_sanitizer = true;
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif
