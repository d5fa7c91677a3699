#include "store_engines.h"

#include "storage/sqlite/sqlite_connection.h"

void SqliteStorage::RefuseInserts(const std::string& table, const std::string& condition) const {
  const std::string sql = "CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table + " WHEN " + condition +
                          " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  SqliteConnection(path).ExecuteScript(sql.c_str());
}

void PostgresStorage::RefuseInserts(const std::string& table, const std::string& condition) const {
  const std::string function = "refuse_" + table;
  SharedPostgres()->Query(uri.substr(uri.rfind('/') + 1),
                          "CREATE FUNCTION " + function + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " +
                              condition + " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$; " +
                              "CREATE TRIGGER " + function + " BEFORE INSERT ON " + table +
                              " FOR EACH ROW EXECUTE FUNCTION " + function + "();");
}
