#include "script/syntax_error.h"

namespace corvane::script {

std::string Describe(int32_t number) {
  switch (number) {
    case err::kArrayLocked: return "This array is fixed or temporarily locked";
    case err::kOutOfStack: return "Out of stack space";
    case err::kProcNotDefined: return "Sub or Function not defined";
    case err::kForNotInitialized: return "For loop not initialized";
    case err::kArgumentNotOptional: return "Argument not optional";
    case err::kNotACollection: return "Object not a collection";
    case err::kVariableUndefined: return "Variable is undefined";
    case err::kIllegalAssignment: return "Illegal assignment";
    case err::kClassNotDefined: return "Class not defined";
    case err::kTimeout: return "The script ran longer than its time limit";
    case 17: return "Can't perform requested operation";
    case 48: return "Error in loading DLL";
    case 430: return "Class doesn't support Automation";
    case 432: return "File name or class name not found during Automation operation";
    case 445: return "Object doesn't support this action";
    case 457: return "This key is already associated with an element of this collection";
    case 505: return "Invalid or unqualified reference";
    case 1001: return "Out of memory";
    case err::kSyntax: return "Syntax error";
    case err::kExpectedLParen: return "Expected '('";
    case err::kExpectedRParen: return "Expected ')'";
    case err::kExpectedIdentifier: return "Expected identifier";
    case err::kExpectedEquals: return "Expected '='";
    case err::kExpectedIf: return "Expected 'If'";
    case err::kExpectedTo: return "Expected 'To'";
    case err::kExpectedEnd: return "Expected 'End'";
    case err::kExpectedFunction: return "Expected 'Function'";
    case err::kExpectedSub: return "Expected 'Sub'";
    case err::kExpectedThen: return "Expected 'Then'";
    case err::kExpectedWend: return "Expected 'Wend'";
    case err::kExpectedLoop: return "Expected 'Loop'";
    case err::kExpectedNext: return "Expected 'Next'";
    case err::kExpectedCase: return "Expected 'Case'";
    case err::kExpectedSelect: return "Expected 'Select'";
    case err::kExpectedExpression: return "Expected expression";
    case err::kExpectedStatement: return "Expected statement";
    case err::kExpectedEndOfStatement: return "Expected end of statement";
    case err::kExpectedInteger: return "Expected integer constant";
    case err::kExpectedWhileUntil: return "Expected 'While' or 'Until'";
    case 1028: return "Expected 'While', 'Until' or end of statement";
    case err::kExpectedWith: return "Expected 'With'";
    case 1030: return "Identifier too long";
    case err::kInvalidNumber: return "Invalid number";
    case err::kInvalidCharacter: return "Invalid character";
    case err::kUnterminatedString: return "Unterminated string constant";
    case err::kInvalidMe: return "Invalid use of 'Me' keyword";
    case err::kLoopWithoutDo: return "'loop' without 'do'";
    case err::kInvalidExit: return "Invalid 'exit' statement";
    case err::kInvalidForVariable: return "Invalid 'for' loop control variable";
    case err::kNameRedefined: return "Name redefined";
    case err::kMustBeFirstStatement: return "Must be first statement on the line";
    case err::kParenthesesOnSubCall: return "Cannot use parentheses when calling a Sub";
    case err::kExpectedLiteral: return "Expected literal constant";
    case err::kExpectedIn: return "Expected 'In'";
    case err::kExpectedClass: return "Expected 'Class'";
    case err::kMustBeInClass: return "Must be defined inside a Class";
    case err::kExpectedLetSetGet: return "Expected Let or Set or Get in property declaration";
    case err::kExpectedProperty: return "Expected 'Property'";
    case err::kMultipleDefaults: return "Cannot have multiple default property/method in a Class";
    case err::kInitTerminateArgs: return "Class initialize or terminate do not have arguments";
    case err::kPropertyNeedsArgument: return "Property set or let must have at least one argument";
    case err::kUnexpectedNext: return "Unexpected 'Next'";
    case err::kDefaultNeedsPublic: return "A 'Default' member must also be 'Public'";
    case err::kDefaultOnlyOnGet: return "Only a Property Get can be the 'Default' member";
    case 3: return "Return without GoSub";
    case 52: return "Bad file name or number";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 71: return "Disk not ready";
    case 74: return "Can't rename with different drive";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 322: return "Can't create necessary temporary file";
    case 440: return "Automation error";
    case 446: return "Object doesn't support named arguments";
    case 447: return "Object doesn't support current locale setting";
    case 448: return "Named argument not found";
    case 453: return "Specified DLL function not found";
    case 458: return "Variable uses an Automation type not supported in VBScript";
    case 462: return "The remote server machine does not exist or is unavailable";
    case 481: return "Invalid picture";
    case 502: return "Object not safe for scripting";
    case 503: return "Object not safe for initializing";
    case 504: return "Object not safe for creating";
    case 507: return "An exception occurred";
    case 5016: return "Regular Expression object expected";
    case 5017: return "Syntax error in regular expression";
    case 5018: return "Unexpected quantifier";
    case 5019: return "Expected ']' in regular expression";
    case 5020: return "Expected ')' in regular expression";
    case 5021: return "Invalid range in character set";
    case 32811: return "Element not found";
    default: {
      // The language's text for a number it does not know.
      std::string text = automation::StandardDescription(number);
      if (text == automation::StandardDescription(-1)) return "Unknown runtime error";
      return text;
    }
  }
}

void Raise(int32_t number) { throw automation::Error(number, Describe(number)); }

}  // namespace corvane::script
