// The statements that read a link and its visits, and what their rows
// mean: run on the primary by the stores, and on a replica by
// PostgresReplica, so that both read alike.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "storage/link_store.h"
#include "storage/postgres/postgres_connection.h"
#include "storage/visit_store.h"

inline constexpr PostgresStatement FindAddress{"find_address", "SELECT address FROM links WHERE code = $1", 1};
// The epoch's seconds read the same whatever time zone the session has.
inline constexpr PostgresStatement FindLinkRow{"find_link", R"sql(
    SELECT code, type, address, extract(epoch FROM created)::bigint, extract(epoch FROM expires)::bigint, max_visits,
           end_visits, extract(epoch FROM visits_used_up)::bigint
    FROM links WHERE code = $1)sql",
                                               1};
inline constexpr PostgresStatement FindTargetRow{
    "find_target", "SELECT address, extract(epoch FROM expires)::bigint, max_visits FROM links WHERE code = $1", 1};
// Every day of the link, so that its total and its days come from one
// snapshot; a link has one row per day it was visited. The day's text is
// ISO whatever DateStyle the session has.
inline constexpr PostgresStatement ReadDays{
    "read_visits", "SELECT to_char(day, 'YYYY-MM-DD'), count FROM visits WHERE code = $1 ORDER BY day", 1};

// The link of FindLinkRow's rows, if one came.
std::optional<LinkRecord> LinkOfRows(const std::vector<PostgresConnection::Row>& rows);

// The target of FindTargetRow's rows, if one came.
std::optional<LinkStore::Target> TargetOfRows(const std::vector<PostgresConnection::Row>& rows);

// The visits of ReadDays' rows, the days from `from` on.
LinkVisits VisitsOfRows(const std::vector<PostgresConnection::Row>& rows, std::chrono::sys_days from);
