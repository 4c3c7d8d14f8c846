// The vocabulary texts and their parsing into keyword and signature lists.
#include "dbclient/catalog/editor_words.h"

#include <iterator>

namespace vantel::db {

namespace {

// Keywords that words() puts at the front of every dialect's list. appendWords splits the text at
// blanks, so the line breaks, including the one right after the opening delimiter, only separate
// words and the lines can be rewrapped freely. A word belongs here only if all four dialects
// should offer it. Adding one does not rank it: FULL and CROSS are offered but missing from
// kRankedKeywords, which is a separate text.
constexpr std::string_view kCommonKeywords = R"(
SELECT FROM WHERE AND OR NOT IN IS NULL LIKE BETWEEN EXISTS AS ON JOIN INNER LEFT RIGHT FULL
OUTER CROSS NATURAL USING GROUP BY ORDER HAVING LIMIT OFFSET UNION ALL DISTINCT INTERSECT
EXCEPT INSERT INTO VALUES UPDATE SET DELETE RETURNING CREATE ALTER DROP TABLE VIEW INDEX
UNIQUE PRIMARY KEY FOREIGN REFERENCES DEFAULT CHECK CONSTRAINT COLUMN ADD RENAME TO WITH
RECURSIVE CASE WHEN THEN ELSE END ASC DESC TRUE FALSE EXPLAIN BEGIN COMMIT ROLLBACK SAVEPOINT
RELEASE TRANSACTION OVER PARTITION WINDOW ROWS RANGE PRECEDING FOLLOWING UNBOUNDED CURRENT ROW
CAST ESCAPE COLLATE IF TEMPORARY TRIGGER CASCADE CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP
INTEGER BIGINT SMALLINT DECIMAL NUMERIC REAL TEXT VARCHAR CHAR BOOLEAN DATE)";

// Ranked above the other keywords.
constexpr std::string_view kRankedKeywords = R"(
SELECT FROM WHERE AND OR NOT IN IS NULL LIKE BETWEEN EXISTS AS ON JOIN INNER LEFT RIGHT OUTER
GROUP BY ORDER HAVING LIMIT OFFSET UNION ALL DISTINCT INSERT INTO VALUES UPDATE SET DELETE
WITH CASE WHEN THEN ELSE END ASC DESC CREATE ALTER DROP TABLE)";

// These signatures play two roles: words() copies them into every dialect's list, and
// commonFunctions() uses the same text as its whole ranked set, so an entry added here is both
// offered and ranked. The text ends in two closing parentheses, the first ending nth_value and the
// second belonging to the raw string delimiter. Without the first, appendSignatures would never
// get back to depth 0 and would drop nth_value.
constexpr std::string_view kCommonFunctions = R"(
count(expr) count(*) sum(expr) avg(expr) min(expr) max(expr) coalesce(value, ...) nullif(a, b)
abs(x) round(x [, digits]) lower(text) upper(text) replace(text, from, to) row_number() rank()
dense_rank() percent_rank() cume_dist() ntile(n) lag(expr [, offset [, default]])
lead(expr [, offset [, default]]) first_value(expr) last_value(expr) nth_value(expr, n))";

// Phrases are not kept together: WITHOUT ROWID becomes the two entries WITHOUT and ROWID, because
// any blank ends a word.
constexpr std::string_view kSQLiteKeywords = R"(
NULLS FIRST LAST FILTER AUTOINCREMENT WITHOUT ROWID STRICT PRAGMA VACUUM ANALYZE ATTACH DETACH
DATABASE GLOB REGEXP MATCH NOCASE CONFLICT DO NOTHING REPLACE IGNORE ABORT FAIL INDEXED
MATERIALIZED REINDEX VIRTUAL INSTEAD OF BEFORE AFTER EACH FOR GENERATED ALWAYS STORED BLOB
EXCLUDE)";

// Signatures are copied byte for byte, with their inner spaces and brackets. A line may therefore
// break only between two signatures; a break inside the parentheses would end up as a newline in
// the stored entry.
constexpr std::string_view kSQLiteFunctions = R"(
length(text) octet_length(text) substr(text, start [, length]) substring(text, start [, length])
trim(text [, characters]) ltrim(text [, characters]) rtrim(text [, characters]) instr(text, search)
concat(value, ...) concat_ws(separator, value, ...) format(format, value, ...) printf(format, value, ...)
char(code, ...) unicode(text) hex(value) unhex(text [, ignore]) quote(value) typeof(value)
ifnull(a, b) iif(condition, then, else) like(pattern, text [, escape]) glob(pattern, text)
sign(x) random() randomblob(n) zeroblob(n) changes() total_changes() last_insert_rowid()
sqlite_version() likely(x) unlikely(x) date(time [, modifier, ...]) time(time [, modifier, ...])
datetime(time [, modifier, ...]) julianday(time [, modifier, ...]) unixepoch(time [, modifier, ...])
strftime(format, time [, modifier, ...]) timediff(time1, time2) group_concat(expr [, separator])
string_agg(expr, separator) total(expr) json(json) json_array(value, ...) json_object(label, value, ...)
json_extract(json, path, ...) json_array_length(json [, path]) json_type(json [, path])
json_valid(json [, flags]) json_quote(value) json_insert(json, path, value, ...)
json_replace(json, path, value, ...) json_set(json, path, value, ...) json_remove(json, path, ...)
json_patch(target, patch) json_group_array(value) json_group_object(label, value)
json_each(json [, path]) json_tree(json [, path]))";

// NULLS, FIRST and CONFLICT stand here as well as in the SQLite text because words() joins only
// the common text with one dialect's own. A word shared by some dialects but not all has to be
// repeated in each of their texts.
constexpr std::string_view kPostgresKeywords = R"(
NULLS FIRST LAST FILTER ILIKE SIMILAR ARRAY ANY SOME LATERAL FETCH NEXT ONLY TIES SCHEMA
SEQUENCE EXTENSION FUNCTION PROCEDURE LANGUAGE RETURNS MATERIALIZED REFRESH CONCURRENTLY
CONFLICT DO NOTHING VACUUM ANALYZE COPY TRUNCATE RESTRICT INTERVAL AT ZONE WITHIN ORDINALITY
ROLLUP CUBE GROUPING SETS FOR SHARE NOWAIT SKIP LOCKED SERIAL BIGSERIAL DOUBLE PRECISION TIME
TIMESTAMP TIMESTAMPTZ UUID JSON JSONB BYTEA INET CIDR CURRENT_USER SESSION_USER LOCALTIMESTAMP)";

// Overloads are written as separate signatures where brackets cannot express them: log(x) and
// log(base, x) put the new argument first, and to_timestamp takes either seconds or a text with a
// format. Each becomes an entry of its own, so a function name is not a unique key in the list.
constexpr std::string_view kPostgresFunctions = R"(
length(text) char_length(text) octet_length(text) substring(text, start [, count])
substr(text, start [, count]) position(substring in text) strpos(text, substring)
trim(text [, characters]) btrim(text [, characters]) ltrim(text [, characters])
rtrim(text [, characters]) lpad(text, length [, fill]) rpad(text, length [, fill]) left(text, n)
right(text, n) repeat(text, n) reverse(text) initcap(text) split_part(text, delimiter, n)
concat(value, ...) concat_ws(separator, value, ...) format(format, value, ...)
regexp_replace(text, pattern, replacement [, flags]) regexp_match(text, pattern [, flags])
regexp_matches(text, pattern [, flags]) regexp_split_to_array(text, pattern [, flags])
regexp_split_to_table(text, pattern [, flags]) string_to_array(text, delimiter [, null_text])
array_to_string(array, delimiter [, null_text]) starts_with(text, prefix) translate(text, from, to)
md5(text) encode(bytes, format) decode(text, format) to_hex(n) ascii(text) chr(code)
quote_ident(text) quote_literal(value) greatest(value, ...) least(value, ...) ceil(x) ceiling(x)
floor(x) trunc(x [, digits]) mod(y, x) div(y, x) power(a, b) sqrt(x) cbrt(x) exp(x) ln(x) log(x)
log(base, x) log10(x) sign(x) random() pi() width_bucket(operand, low, high, count)
gen_random_uuid() now() clock_timestamp() statement_timestamp() transaction_timestamp()
date_trunc(field, source [, zone]) date_part(field, source) extract(field from source)
age(timestamp [, timestamp]) make_date(year, month, day)
make_timestamp(year, month, day, hour, min, sec) make_interval([years [, months [, weeks [, days]]]])
date_bin(stride, source, origin) to_char(value, format) to_date(text, format)
to_timestamp(seconds) to_timestamp(text, format) to_number(text, format)
justify_interval(interval) isfinite(value) timezone(zone, timestamp)
generate_series(start, stop [, step]) array_agg(expr) string_agg(expr, delimiter) json_agg(expr)
jsonb_agg(expr) json_object_agg(key, value) jsonb_object_agg(key, value) bool_and(expr)
bool_or(expr) every(expr) bit_and(expr) bit_or(expr) stddev(expr) stddev_pop(expr)
stddev_samp(expr) variance(expr) var_pop(expr) var_samp(expr) corr(y, x)
percentile_cont(fraction) percentile_disc(fraction) mode() to_json(value) to_jsonb(value)
json_build_object(key, value, ...) jsonb_build_object(key, value, ...) json_build_array(value, ...)
jsonb_build_array(value, ...) jsonb_set(target, path, value [, create_missing])
jsonb_insert(target, path, value [, insert_after]) json_extract_path(json, path, ...)
json_extract_path_text(json, path, ...) jsonb_extract_path(jsonb, path, ...)
jsonb_extract_path_text(jsonb, path, ...) json_array_elements(json) jsonb_array_elements(jsonb)
jsonb_array_elements_text(jsonb) json_array_length(json) jsonb_array_length(jsonb)
jsonb_each(jsonb) jsonb_each_text(jsonb) jsonb_object_keys(jsonb) jsonb_typeof(jsonb)
jsonb_pretty(jsonb) jsonb_strip_nulls(jsonb) jsonb_path_query(target, path [, vars])
jsonb_path_exists(target, path [, vars]) row_to_json(record) array_length(array, dimension)
cardinality(array) array_append(array, value) array_prepend(value, array) array_cat(array, array)
array_remove(array, value) array_position(array, value [, start]) unnest(array, ...)
current_database() current_schema() version() pg_typeof(value) pg_size_pretty(bytes)
pg_total_relation_size(relation) pg_relation_size(relation [, fork]) pg_database_size(name)
pg_backend_pid() pg_cancel_backend(pid) pg_terminate_backend(pid [, timeout]) pg_sleep(seconds)
nextval(sequence) currval(sequence) setval(sequence, value [, is_called]) lastval()
to_tsvector([config,] text) to_tsquery([config,] text) plainto_tsquery([config,] text)
websearch_to_tsquery([config,] text) ts_rank(vector, query)
ts_headline([config,] document, query [, options]))";

// The same name may be both a keyword and a function. REPLACE is a keyword here while
// replace(text, from, to) comes from the common signatures, and the two go into separate vectors,
// so neither hides the other.
constexpr std::string_view kMySQLKeywords = R"(
REGEXP RLIKE DIV MOD XOR STRAIGHT_JOIN IGNORE REPLACE DUPLICATE AUTO_INCREMENT ENGINE CHARSET
CHARACTER UNSIGNED SHOW DESCRIBE DATABASES TABLES COLUMNS PROCESSLIST STATUS VARIABLES USE
TRUNCATE INTERVAL LOCK UNLOCK SHARE MODE FOR FULLTEXT SPATIAL MATCH AGAINST LATERAL ROLLUP
SEPARATOR INT TINYINT MEDIUMINT FLOAT DOUBLE MEDIUMTEXT LONGTEXT BLOB DATETIME TIMESTAMP TIME
YEAR JSON ENUM BINARY VARBINARY CURRENT_USER)";

// Argument lists follow this dialect even where another has a function of the same name: format
// takes a number and digits here but a format string in the SQLite and PostgreSQL texts. Such
// signatures cannot move to the common text, which is shared by all dialects.
constexpr std::string_view kMySQLFunctions = R"(
if(condition, then, else) ifnull(a, b) greatest(value, ...) least(value, ...) concat(value, ...)
concat_ws(separator, value, ...) length(text) char_length(text) lcase(text) ucase(text)
substring(text, start [, length]) substr(text, start [, length])
substring_index(text, delimiter, count) left(text, n) right(text, n) lpad(text, length, fill)
rpad(text, length, fill) trim(text) ltrim(text) rtrim(text) reverse(text) repeat(text, n)
locate(substring, text [, start]) instr(text, substring) position(substring in text)
field(value, value, ...) find_in_set(value, list) format(x, digits [, locale]) hex(value)
unhex(text) md5(text) sha1(text) sha2(text, bits) uuid()
regexp_replace(text, pattern, replacement [, position [, occurrence [, match_type]]])
regexp_substr(text, pattern [, position [, occurrence [, match_type]]])
regexp_instr(text, pattern [, position [, occurrence [, return_option [, match_type]]]])
space(n) ascii(text) char(code, ...) insert(text, position, length, new_text) quote(text)
soundex(text) elt(n, value, ...) to_base64(text) from_base64(text) strcmp(a, b) ceil(x)
ceiling(x) floor(x) truncate(x, digits) mod(n, m) pow(x, y) power(x, y) sqrt(x) exp(x) ln(x)
log(x) log(base, x) log2(x) log10(x) sign(x) rand([seed]) pi() conv(n, from_base, to_base)
crc32(text) now([precision]) curdate() curtime([precision]) sysdate([precision])
utc_timestamp([precision]) date(expr) time(expr) year(date) month(date) day(date)
dayofmonth(date) dayofweek(date) dayofyear(date) week(date [, mode]) weekday(date) hour(time)
minute(time) second(time) quarter(date) monthname(date) dayname(date) date_format(date, format)
str_to_date(text, format) date_add(date, interval) date_sub(date, interval) adddate(date, days)
subdate(date, days) datediff(a, b) timestampdiff(unit, a, b) timestampadd(unit, n, datetime)
timediff(a, b) unix_timestamp([datetime]) from_unixtime(seconds [, format]) last_day(date)
makedate(year, day) maketime(hour, minute, second) extract(unit from date)
convert_tz(datetime, from_zone, to_zone) to_days(date) from_days(n) sec_to_time(seconds)
time_to_sec(time) time_format(time, format) yearweek(date [, mode])
group_concat(expr [, separator]) json_arrayagg(expr) json_objectagg(key, value) bit_and(expr)
bit_or(expr) std(expr) stddev(expr) variance(expr) json_object(key, value, ...)
json_array(value, ...) json_extract(json, path, ...) json_unquote(json)
json_set(json, path, value, ...) json_insert(json, path, value, ...)
json_replace(json, path, value, ...) json_remove(json, path, ...)
json_contains(target, candidate [, path]) json_contains_path(json, one_or_all, path, ...)
json_keys(json [, path]) json_length(json [, path]) json_type(json) json_valid(value)
json_search(json, one_or_all, text [, escape [, path, ...]]) json_merge_patch(json, json, ...)
json_overlaps(a, b) database() schema() user() version() connection_id() last_insert_id([expr])
found_rows() row_count() sleep(seconds) inet_aton(text) inet_ntoa(n) convert(expr, type))";

// OFFSET, ROWS, VARCHAR, CHAR, REAL and CURRENT_TIMESTAMP are in the common text too, so this
// dialect's keyword vector holds each of them twice. The @@ names stay whole because appendWords
// treats only blanks as separators, not punctuation.
constexpr std::string_view kSQLServerKeywords = R"(
TOP PERCENT TIES OFFSET FETCH NEXT ROWS ONLY DECLARE OUTPUT IDENTITY GO MERGE MATCHED NVARCHAR
NCHAR VARCHAR CHAR NTEXT UNIQUEIDENTIFIER DATETIME2 DATETIMEOFFSET SMALLDATETIME MONEY
SMALLMONEY BIT TINYINT REAL FLOAT ROWVERSION SPARSE ROWGUIDCOL APPLY PIVOT UNPIVOT TRY CATCH
THROW SCHEMA SYNONYM CONTAINED FILTERED DENY TRUNCATE DBCC IDENTITY_INSERT SP_HELP SP_HELPDB
CURRENT_USER CURRENT_TIMESTAMP SESSION_USER ORIGINAL_LOGIN @@ROWCOUNT @@IDENTITY @@ERROR
@@VERSION @@TRANCOUNT @@SPID)";

// Some entries repeat a common signature exactly, such as upper(text) and nullif(a, b), and so
// appear twice in the vector. Others differ in their arguments: round(x, digits [, function])
// stands beside the common round(x [, digits]), and only the common one is in commonFunctions(),
// since that set compares whole signatures.
constexpr std::string_view kSQLServerFunctions = R"(
len(text) datalength(expr) charindex(search, text [, start]) patindex(pattern, text)
substring(text, start, length) left(text, n) right(text, n) ltrim(text) rtrim(text) trim(text)
upper(text) lower(text) replace(text, from, to) stuff(text, start, length, insert)
replicate(text, n) reverse(text) space(n) str(x [, length [, decimals]])
format(value, format [, culture]) formatmessage(message, value, ...) concat(value, ...)
concat_ws(separator, value, ...) string_agg(expr, separator) string_escape(text, type)
iif(condition, then, else) choose(index, value, ...) isnull(value, replacement)
coalesce(value, ...) nullif(a, b) abs(x) ceiling(x) floor(x) round(x, digits [, function])
power(x, y) sqrt(x) exp(x) log(x [, base]) log10(x) sign(x) pi() rand([seed]) atan2(y, x)
sin(x) cos(x) tan(x) asin(x) acos(x) atan(x) degrees(x) radians(x) getdate() getutcdate()
sysdatetime() sysutcdatetime() sysdatetimeoffset() datepart(part, date) datename(part, date)
day(date) month(date) year(date) dateadd(part, n, date) datediff(part, start, end)
datediff_big(part, start, end) datefromparts(year, month, day)
timefromparts(hour, minute, seconds, fractions, precision)
datetime2fromparts(year, month, day, hour, minute, seconds, fractions, precision)
datetimeoffsetfromparts(year, month, day, hour, minute, seconds, fractions, hours, minutes, precision)
eomonth(date [, months]) switchoffset(value, offset) todatetimeoffset(value, offset)
cast(expr as type) try_cast(expr as type) convert(type, expr [, style])
try_convert(type, expr [, style]) parse(text as type [using culture])
try_parse(text as type [using culture]) newid() newsequentialid() hashbytes(algorithm, input)
checksum(expr, ...) suser_sname([sid]) host_name() app_name() db_name([id]) db_id([name])
object_name(id [, database_id]) object_id(name [, type]) schema_name([id]) schema_id([name])
col_length(table, column) scope_identity() ident_current(table) ident_seed(table)
ident_incr(table) least(value, ...) greatest(value, ...) serverproperty(property)
databasepropertyex(database, property) json_value(json, path) json_query(json [, path])
json_modify(json, path, value) isjson(expr [, type]) openjson(json [, path]))";

// Counts the space and every control code below it, tabs and newlines included. The cast matters
// where char is signed: a byte of 0x80 or more would be negative there, compare below the space
// and split a word in the middle.
bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Adds to the end of the list without clearing it or looking for repeats, which lets words() call
// it twice on one vector. For "\nAS ON" it skips the newline, takes AS from offsets 1 to 3, skips
// the space and takes ON from 4 to 6.
void appendWords(std::vector<std::string>& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    // When the text ends in blanks, the first inner loop runs to the end and leaves start equal to
    // i; this test keeps that from adding an empty word.
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
}

// A signature starts at the first byte above the space and ends at the ")" that brings the
// parenthesis depth back to 0; brackets do not nest.
void appendSignatures(std::vector<std::string>& out, std::string_view text) {
  // Shared by the outer and inner loops and only ever moves forward, so the text is read once from
  // start to end.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    const size_t start = i;
    int depth = 0;
    // Blanks do not end a signature, so the spaces between arguments survive. In "round(x [,
    // digits])" the depth is 0 through the name, 1 from the opening parenthesis on, and back to 0
    // at the last byte, where the loop stops. An entry without parentheses would not end by
    // itself: "now abs(x)" would come out as one signature.
    for (; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      // The depth is lowered only when the byte is a closing parenthesis, because && evaluates its
      // right side last. An inner pair takes the depth from 2 to 1 and the scan goes on.
      if (text[i] == ')' && --depth == 0) break;
    }
    // After a break i is on the closing parenthesis, and the increment both includes that byte in
    // the copy and moves past it for the next round. If the loop ran out instead, i equals the
    // size: the rest was blank or an unclosed signature, and it is dropped without an error.
    if (i < text.size()) out.emplace_back(text.substr(start, ++i - start));
  }
}

// Takes the list by value so that its strings can be moved into the set instead of copied; repeats
// collapse into one element. The std::less<> comparator lets callers look up a string_view without
// building a std::string first.
std::set<std::string, std::less<>> setOf(std::vector<std::string> list) {
  return {std::make_move_iterator(list.begin()), std::make_move_iterator(list.end())};
}

}  // namespace

// Order within each vector is the common text first, then the dialect's own, each in its written
// order; nothing is sorted or merged. An empty dialect text is valid and leaves just the common
// entries.
sqlWords words(std::string_view dialectKeywords, std::string_view dialectFunctions) {
  sqlWords w;
  appendWords(w.keywords, kCommonKeywords);
  appendWords(w.keywords, dialectKeywords);
  appendSignatures(w.functions, kCommonFunctions);
  appendSignatures(w.functions, dialectFunctions);
  return w;
}

const std::map<std::string, sqlWords, std::less<>>& dialectWords() {
  // A function-local static is built on the first call, once even if several threads arrive
  // together. The source texts are constexpr and so exist before any code runs, which makes the
  // call valid from another static initialiser, as kBuilt does. The initialiser list holds const
  // elements, so each sqlWords is copied into the map, a cost paid once.
  static const std::map<std::string, sqlWords, std::less<>> table = {
      {"sqlite", words(kSQLiteKeywords, kSQLiteFunctions)},
      {"postgres", words(kPostgresKeywords, kPostgresFunctions)},
      {"mysql", words(kMySQLKeywords, kMySQLFunctions)},
      {"sqlserver", words(kSQLServerKeywords, kSQLServerFunctions)},
  };
  // The reference stays valid until the program's statics are destroyed. The map is const, so
  // operator[] is not available: look a dialect up with find and handle a name that has no entry.
  return table;
}

// Every word of kRankedKeywords is also in kCommonKeywords, and it has to stay so: a word added
// only to the ranked text would be in this set but would not reach any dialect's list through the
// common text.
const std::set<std::string, std::less<>>& commonKeywords() {
  static const auto set = [] {
    std::vector<std::string> list;
    // The lambda gives the static a single initialiser, so the temporary list is gone once the set
    // is built and the set itself can be const.
    appendWords(list, kRankedKeywords);
    return setOf(std::move(list));
  }();
  return set;
}

// Elements are full signatures, not names. A lookup for "count" finds nothing, while "count(expr)"
// and "count(*)" are two separate elements, so compare with the text exactly as dialectWords()
// holds it.
const std::set<std::string, std::less<>>& commonFunctions() {
  static const auto set = [] {
    std::vector<std::string> list;
    appendSignatures(list, kCommonFunctions);
    return setOf(std::move(list));
  }();
  return set;
}

namespace {
// Built while the program starts, so no tab waits for it later.
[[maybe_unused]] const bool kBuilt =
    !dialectWords().empty() && !commonKeywords().empty() && !commonFunctions().empty();
}  // namespace

}  // namespace vantel::db
