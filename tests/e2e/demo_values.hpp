// Values of the demo account (tests/fixtures/demo/README.md) that the end-to-end tests follow.
#pragma once

#include <string>

namespace larkspur::tests::e2e {

// Payment declined; order and reservations cancelled; shipments never reached.
inline const std::string kDeclinedOrder = "20260302-0103-4184-8daa-e35b6ff8e977";
// Delivered; its order.created document holds markup in two of its fields.
inline const std::string kMarkupOrder = "20260302-0104-4f4c-9f99-7c057b54d251";
inline const std::string kGiftMessage = "<img src=x onerror=alert(1)>";
inline const std::string kDeliveryNote =
    "</pre><b>Leave it with the neighbour</b> & ring twice <script>alert(2)</script>";

}  // namespace larkspur::tests::e2e
