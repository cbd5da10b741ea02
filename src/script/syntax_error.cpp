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
    default: return automation::StandardDescription(number);
  }
}

void Raise(int32_t number) { throw automation::Error(number, Describe(number)); }

}  // namespace corvane::script
