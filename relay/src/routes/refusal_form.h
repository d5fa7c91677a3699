// The one place that decides in which form a refusal is answered: the
// program's one-line GBK text, an HTML page or JSON, from the route and
// what the request says it takes.
#pragma once

#include "core/refusal.h"
#include "http/http_answer.h"
#include "http/relay_request.h"
#include "routes/route_table.h"
#include "takedowns/takedowns.h"

// `refusal` of `request` to `resource`, in its route's form. The program
// and scripts keep the GBK line, byte for byte; a browser that opens a
// short link that is not there (also a mistyped one) or is gone (blocked,
// or ended) is shown a page, with its way to the bulk page. `block` is the block of a link
// that is gone, which its page shows.
HttpAnswer RefusalFor(Resource resource, const RelayRequest& request, const Refusal& refusal,
                      const LinkBlock* block = nullptr);
