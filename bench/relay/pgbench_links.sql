-- pgbench: what the database server itself commits of the relay's rows,
-- the most any number of relays over it could reach. Each transaction is
-- one group of 16 new links in the relay's own statement shape (one
-- INSERT of many rows into its links table, ON CONFLICT DO NOTHING), with
-- random 7-character codes and addresses like the relay's benchmark sends.
\set run random(1, 9000000000000000)
INSERT INTO links (code, type, address)
SELECT substr(md5(:run::text || ':' || :client_id || ':' || n), 1, 7), 't.cn',
       'http://item.taobao.com/item.htm?id=' || :client_id || '&n=' || n || '&run=' || :run || '&q=%E4%B8%AD%E6%96%87'
  FROM generate_series(1, 16) AS n
ON CONFLICT DO NOTHING;
