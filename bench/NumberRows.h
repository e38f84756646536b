#pragma once

#include <QString>

namespace velmora::bench {

// The numbers 1 to n as rows of one column x, so that a benchmark fills a million rows in
// one statement on either engine: `before` goes in front of the select, `from` after its
// list. 64-bit numbers on PostgreSQL, so that the products that scramble them do not
// overflow.
struct NumberRows {
    bool sqlite;

    QString before(int n) const
    {
        return sqlite ? QStringLiteral("with recursive g(x) as (select 1 union all select x + 1 from g where x < %1) ").arg(n)
                      : QString();
    }
    QString from(int n) const
    {
        return sqlite ? QStringLiteral(" from g") : QStringLiteral(" from generate_series(1::bigint, %1) g(x)").arg(n);
    }
};

} // namespace velmora::bench
