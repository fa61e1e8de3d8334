// The type rules shipped with the program, written in the format of the
// user's "type_rules.ini" (see type_rules.h): one reader serves both, and
// this text is what a user copies from to write rules of their own.
#include "meta/type_rules.h"

namespace vintrel::meta {

// Returns a view of a string literal, so the text lives for the whole run and a caller may keep
// the view without copying it.
std::string_view BuiltInTypeRulesText() {
  // Order inside each section carries meaning because the first match wins: "*bigint*" sits above
  // "*int*", which also matches "bigint", so moving it lower would map every bigint to Integer.
  // Likewise the PostgreSQL "*[]" rule comes first so that "numeric(12,2)[]" or "timestamp with
  // time zone[]" become strings instead of being caught by "numeric*" or "timestamp*". A
  // PostgreSQL type with no rule of its own, such as "character varying(30)", falls through to the
  // final "*" and becomes String.
  return R"rules(# PATTERN = GO, JAVA, TYPESCRIPT, CONTROL; the first matching rule decides.

# MySQL and Doris: the letters are compared exactly, so BIGINT written in
# capitals is no "bigint"; every type containing "int" (point too) is an
# Integer; decimal, date, time, text and json are strings.
[mysql, doris]
*bigint*    = int64, Long, number, input
*int*       = int, Integer, number, input
*timestamp* = time.Time, Date, string, datetime
*datetime*  = time.Time, Date, string, datetime
*           = string, String, string, input

# PostgreSQL, types as the catalogue writes them (character varying(30),
# numeric(12,2), timestamp with time zone). Arrays are carried as their
# text form ({1,2,3}); enums, domains and other types are strings.
[postgres]
*[]              = string, String, string, input
bigint           = int64, Long, number, input
integer          = int, Integer, number, input
smallint         = int, Integer, number, input
numeric*         = string, BigDecimal, string, input
real             = float64, Double, number, input
double precision = float64, Double, number, input
boolean          = bool, Boolean, boolean, input
timestamp*       = time.Time, Date, string, datetime
bytea            = []byte, byte[], string, input
json             = string, String, string, textarea
jsonb            = string, String, string, textarea
*                = string, String, string, input

# SQLite: the declared type names compared ignoring case, first the names
# that say more than their affinity (BOOLEAN, DATETIME, TIMESTAMP), then
# SQLite's own affinity rules in its order: INT (every integer is 64 bits),
# CHAR/CLOB/TEXT, BLOB, REAL/FLOA/DOUB, then numeric. A column declared
# without a type holds any value and is treated as text.
[sqlite]
(?i)*BOOL*      = bool, Boolean, boolean, input
(?i)*DATETIME*  = time.Time, Date, string, datetime
(?i)*TIMESTAMP* = time.Time, Date, string, datetime
(?i)*INT*       = int64, Long, number, input
(?i)*CHAR*      = string, String, string, input
(?i)*CLOB*      = string, String, string, input
(?i)*TEXT*      = string, String, string, input
(?i)*BLOB*      = []byte, byte[], string, input
(?i)*REAL*      = float64, Double, number, input
(?i)*FLOA*      = float64, Double, number, input
(?i)*DOUB*      = float64, Double, number, input
(?i)*DEC*       = string, BigDecimal, string, input
(?i)*NUMERIC*   = string, BigDecimal, string, input
*               = string, String, string, input
)rules";
}

}  // namespace vintrel::meta
