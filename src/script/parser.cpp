/*
 * Turns script text into a syntax tree by recursive descent over a token list read in full
 * beforehand. Declarations and statements are parsed by one method per form; blocks stop at a
 * closing word and leave it to the method that opened them. Expressions go down a ladder of
 * methods, one per precedence level, from Imp to a single operand. These methods share the
 * position in the token list and, for one kind of call statement, an operand parsed ahead of time.
 * The first mistake throws a SyntaxError with its line and column, and nothing is recovered or
 * returned.
 */
#include "script/parser.h"

#include <algorithm>

#include "script/lexer.h"
#include "script/stack_guard.h"
#include "script/syntax_error.h"

namespace corvane::script {

namespace {

using namespace ast;
using automation::EqualsNoCase;
using automation::Variant;

// Deeper expressions are refused: evaluating and freeing them recurses.
constexpr int kMaxExprHeight = 1500;

// Where a statement or procedure stands. Global lets blocks hold declarations and Public or
// Private variables; Procedure refuses both. Class is passed only to ParseProcedure, for the check
// on Class_Initialize and Class_Terminate, since the body is then parsed as Procedure.
enum class Context { Global, Procedure, Class };

// Good for one parse: the position only runs forward, apart from the step back in
// ParseDeclaration, and unit_ points at a local of ParseUnit.
class Parser {
 public:
  // The list must hold at least one token and end in Tok::End: Cur reads t_[p_] without a check,
  // and the loops below stop on End.
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Unit ParseUnit() {
    Unit unit;
    // ParseBlock adds procedures and classes found inside script-level blocks to this unit, so it
    // must be set before the first statement is parsed.
    unit_ = &unit;
    bool first = true;
    while (true) {
      SkipNewlines();
      if (At(Tok::End)) break;
      if (IsWord("option")) {
        const Token& opt = Next();
        if (!IsWord("explicit")) throw Error(err::kExpectedIdentifier);
        Next();
        // Placed at the Option token kept from before, because the current token is already past
        // Explicit. An Option line leaves `first` as it is, so repeating it at the top is
        // accepted.
        if (!first) throw SyntaxError(err::kMustBeFirstStatement, opt.line, opt.column);
        unit.option_explicit = true;
        EndOfStatement();
        continue;
      }
      first = false;
      // A declaration has already taken its own line end, so the loop goes on without
      // EndOfStatement; a statement leaves its line end to the caller.
      if (ParseDeclaration(unit)) continue;
      unit.body.push_back(ParseStatement(Context::Global));
      EndOfStatement();
    }
    return unit;
  }

  // Line ends around the expression are ignored, but a second expression or statement after it is
  // an error. unit_ stays null here, which is fine because expressions never reach ParseBlock.
  ExprPtr ParseLoneExpression() {
    SkipNewlines();
    ExprPtr e = ParseExpr();
    SkipNewlines();
    if (!At(Tok::End)) throw Error(err::kExpectedEndOfStatement);
    return e;
  }

 private:
  // ---- tokens ----
  const Token& Cur() const { return t_[p_]; }
  // Looking past the list gives its last token: with 5 tokens and p_ at 3, Peek(4) reads t_[4].
  // Peek(0) is the current token.
  const Token& Peek(size_t n = 1) const { return t_[std::min(p_ + n, t_.size() - 1)]; }
  bool At(Tok k) const { return Cur().type == k; }
  // A keyword, or a word that is one only in some places (Property, Step ...).
  static bool IsKw(const Token& t, Kw k) { return (t.type == Tok::Keyword || t.type == Tok::Ident) && t.kw == k; }
  bool AtKw(Kw k) const { return IsKw(Cur(), k); }
  bool PeekKw(size_t n, Kw k) const { return IsKw(Peek(n), k); }
  // `Property Get|Let|Set`, n tokens ahead: where Property is a keyword.
  bool AtPropertyDecl(size_t n = 0) const {
    return PeekKw(n, Kw::Property) && (PeekKw(n + 1, Kw::Get) || PeekKw(n + 1, Kw::Let) || PeekKw(n + 1, Kw::Set));
  }
  // Sub, Function, Class or Property, with or without Public/Private.
  bool AtDeclaration() const {
    // Class counts only without a scope word. `Public Class` inside a procedure goes on to
    // ParseStatement instead, which refuses Public there with the same error.
    size_t n = (AtKw(Kw::Public) || AtKw(Kw::Private)) ? 1 : 0;
    return PeekKw(n, Kw::Sub) || PeekKw(n, Kw::Function) || (n == 0 && AtKw(Kw::Class)) || AtPropertyDecl(n);
  }
  // A contextual word (written as a name): Explicit, Error, Resume, Default, Get, Let, Step ...
  bool IsWord(std::string_view w) const {
    // Compares the spelling and not the kw field, so it works whether the lexer made the word a
    // name or a keyword.
    return (Cur().type == Tok::Ident || Cur().type == Tok::Keyword) && EqualsNoCase(Cur().text, w);
  }
  // Returns the token stepped over and never leaves the last one, so Cur stays valid and repeated
  // calls at the end keep giving that token. The reference stays good after later calls because
  // the list is not changed during the parse.
  const Token& Next() {
    const Token& t = t_[p_];
    if (p_ + 1 < t_.size()) ++p_;
    return t;
  }
  // Builds the exception for the current token without throwing it. A check whose error should
  // point at a token must therefore run before Next passes that token.
  SyntaxError Error(int32_t number) const { return SyntaxError(number, Cur().line, Cur().column); }
  void Expect(Tok k, int32_t number) {
    if (!At(k)) throw Error(number);
    Next();
  }
  void ExpectKw(Kw k, int32_t number) {
    if (!AtKw(k)) throw Error(number);
    Next();
  }
  // Refuses real keywords. Words that are keywords only in some places come as Ident and can still
  // be used as names.
  std::string ExpectName() {
    if (!At(Tok::Ident)) throw Error(err::kExpectedIdentifier);
    return Next().text;
  }
  // A ':' is a Newline token as well, marked by its colon flag, so this also skips empty
  // statements such as `: :`.
  void SkipNewlines() {
    while (At(Tok::Newline)) Next();
  }
  bool AtEndOfStatement() const { return At(Tok::Newline) || At(Tok::End); }
  // Where a statement may stop: its line's end, ':' or a word closing a block.
  bool AtStatementEnd() const { return AtEndOfStatement() || AtBlockEnd(); }
  // Tok::End is accepted but not consumed, so that the enclosing loops still see it and stop.
  void EndOfStatement() {
    if (At(Tok::End)) return;
    if (!At(Tok::Newline)) throw Error(err::kExpectedEndOfStatement);
    Next();
  }

  // ---- declarations at unit level ----
  bool ParseDeclaration(Unit& unit) {
    // The scope word can be judged only by what follows it. When no procedure or class comes, the
    // position goes back so that ParseStatement reads `Public x` or `Private Const c = 1` from its
    // first word.
    size_t save = p_;
    bool is_public = true, has_scope = false;
    if (AtKw(Kw::Public) || AtKw(Kw::Private)) {
      is_public = AtKw(Kw::Public);
      has_scope = true;
      Next();
    }
    // Only Default before a procedure is refused here, with an error of its own; otherwise the
    // word is left for the statement parser.
    if (IsWord("default") && (PeekKw(1, Kw::Sub) || PeekKw(1, Kw::Function) || AtPropertyDecl(1)))
      throw Error(err::kMustBeInClass);
    if (AtKw(Kw::Sub) || AtKw(Kw::Function)) {
      unit.procs.push_back(ParseProcedure(is_public, false, Context::Global));
      return true;
    }
    if (AtPropertyDecl()) throw Error(err::kMustBeInClass);
    if (AtKw(Kw::Class)) {
      if (has_scope) throw Error(err::kExpectedStatement);
      unit.classes.push_back(ParseClass());
      return true;
    }
    p_ = save;
    return false;
  }

  // Called with the current token on Sub, Function or Property; scope and Default have been taken
  // by the caller. Reads through the line end after End Sub, End Function or End Property. The
  // recorded position is that of the kind word, not of Public or Private.
  std::unique_ptr<Procedure> ParseProcedure(bool is_public, bool is_default, Context ctx) {
    auto proc = std::make_unique<Procedure>();
    proc->is_public = is_public;
    proc->is_default = is_default;
    proc->line = Cur().line;
    proc->column = Cur().column;
    // The kind word fixes two things for the far end of the body: which word must follow End, and
    // which error is raised when another one does.
    Kw end_kw;
    int32_t expected_end;
    if (AtKw(Kw::Sub)) {
      proc->kind = ProcKind::Sub;
      end_kw = Kw::Sub;
      expected_end = err::kExpectedSub;
      Next();
    } else if (AtKw(Kw::Function)) {
      proc->kind = ProcKind::Function;
      end_kw = Kw::Function;
      expected_end = err::kExpectedFunction;
      Next();
    } else {
      ExpectKw(Kw::Property, err::kExpectedProperty);
      end_kw = Kw::Property;
      expected_end = err::kExpectedProperty;
      if (IsWord("get")) proc->kind = ProcKind::PropertyGet;
      else if (IsWord("let") || AtKw(Kw::Let)) proc->kind = ProcKind::PropertyLet;
      else if (AtKw(Kw::Set)) proc->kind = ProcKind::PropertySet;
      else throw Error(err::kExpectedLetSetGet);
      Next();
    }
    if (is_default && proc->kind != ProcKind::PropertyGet && proc->kind != ProcKind::Function &&
        proc->kind != ProcKind::Sub)
      throw Error(err::kDefaultOnlyOnGet);
    proc->name = ExpectName();
    // The list is optional: `Sub f` and `Sub f()` both leave params empty. Only the first position
    // may be empty, so `Sub f(a,)` fails at the closing parenthesis for want of a name.
    if (At(Tok::LParen)) {
      Next();
      if (!At(Tok::RParen)) {
        while (true) {
          Param prm;
          // ByRef is read but sets nothing, so it gives the same Param as writing neither word.
          if (AtKw(Kw::ByVal)) prm.by_val = true, Next();
          else if (AtKw(Kw::ByRef)) Next();
          prm.name = ExpectName();
          if (At(Tok::LParen)) {
            Next();
            Expect(Tok::RParen, err::kExpectedRParen);
            prm.is_array = true;
          }
          // Names are compared without regard to case, so `Sub f(a, A)` is refused.
          for (const auto& other : proc->params)
            if (EqualsNoCase(other.name, prm.name)) throw Error(err::kNameRedefined);
          proc->params.push_back(std::move(prm));
          if (!At(Tok::Comma)) break;
          Next();
        }
      }
      Expect(Tok::RParen, err::kExpectedRParen);
    }
    // Let and Set receive the assigned value as an argument, so they cannot go without a
    // parameter.
    if ((proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet) && proc->params.empty())
      throw Error(err::kPropertyNeedsArgument);
    // Applies only to a Sub inside a class; outside a class the same names may take parameters.
    if (ctx == Context::Class && proc->kind == ProcKind::Sub && !proc->params.empty() &&
        (EqualsNoCase(proc->name, "Class_Initialize") || EqualsNoCase(proc->name, "Class_Terminate")))
      throw Error(err::kInitTerminateArgs);
    // The header's line may go on with the body's first statement.
    if (AtEndOfStatement()) EndOfStatement();
    // ParseBlock stops at whichever closing word comes first. A stray `Loop` in the body thus ends
    // it and fails the test for End, and a stray `End If` passes that test but fails the one for
    // end_kw.
    proc->body = ParseBlock(Context::Procedure);
    // End Sub / End Function / End Property
    if (!AtKw(Kw::End)) throw Error(err::kExpectedEnd);
    Next();
    if (!AtKw(end_kw)) throw Error(expected_end);
    Next();
    EndOfStatement();
    return proc;
  }

  // Loops over members until End Class. Each round reads the optional scope and Default words
  // first, then decides between procedure, constant and field by the word that follows.
  std::unique_ptr<ClassDecl> ParseClass() {
    auto cls = std::make_unique<ClassDecl>();
    cls->line = Cur().line;
    cls->column = Cur().column;
    ExpectKw(Kw::Class, err::kExpectedClass);
    cls->name = ExpectName();
    EndOfStatement();
    bool has_default = false;
    while (true) {
      SkipNewlines();
      if (AtKw(Kw::End)) {
        Next();
        ExpectKw(Kw::Class, err::kExpectedClass);
        EndOfStatement();
        break;
      }
      if (At(Tok::End)) throw Error(err::kExpectedEnd);
      bool is_public = true, is_default = false;
      // Tells a field from a stray word: a bare name is not a member, so a field needs Public,
      // Private or Dim in front of it.
      bool scoped = false;
      if (AtKw(Kw::Public) || AtKw(Kw::Private)) {
        is_public = AtKw(Kw::Public);
        scoped = true;
        Next();
      }
      // Default must follow a written Public. The implied public scope of a bare procedure is not
      // enough.
      if (IsWord("default")) {
        if (!is_public || !scoped) throw Error(err::kDefaultNeedsPublic);
        Next();
        is_default = true;
      }
      if (AtKw(Kw::Sub) || AtKw(Kw::Function) || AtPropertyDecl()) {
        if (is_default) {
          // A class has at most one default member, and the count runs over procedures and
          // properties together.
          if (has_default) throw Error(err::kMultipleDefaults);
          has_default = true;
          // Looks one token past Property, so the error comes before ParseProcedure starts on a
          // Let or Set.
          if (AtKw(Kw::Property) && !(Peek().type == Tok::Ident && EqualsNoCase(Peek().text, "get")))
            throw Error(err::kDefaultOnlyOnGet);
        }
        cls->procs.push_back(ParseProcedure(is_public, is_default, Context::Class));
        continue;
      }
      if (is_default) throw Error(err::kDefaultOnlyOnGet);
      if (AtKw(Kw::Const)) {
        Next();
        ParseConstList(cls->consts);
        EndOfStatement();
        continue;
      }
      // Dim on its own declares a public field, since is_public still holds its initial true.
      if (AtKw(Kw::Dim)) {
        Next();
        scoped = true;
      }
      if (!scoped) throw Error(err::kExpectedStatement);
      // The scope covers the whole list: `Private a, b(3)` adds two private fields, the second an
      // array.
      while (true) {
        ClassField f;
        f.is_public = is_public;
        f.line = Cur().line;
        f.column = Cur().column;
        f.name = ExpectName();
        if (At(Tok::LParen)) {
          f.is_array = true;
          f.bounds = ParseDimBounds();
        }
        cls->fields.push_back(std::move(f));
        if (!At(Tok::Comma)) break;
        Next();
      }
      EndOfStatement();
    }
    return cls;
  }

  // ---- blocks and statements ----
  // A word that closes a block. It may follow a statement on its line:
  // `x = 1 End Sub`.
  bool AtBlockEnd() const {
    // The end of the text closes every block, so a missing End or Loop stops the block loops and
    // is then reported by the method that expected the word.
    if (At(Tok::End)) return true;
    if (Cur().type != Tok::Keyword) return false;
    switch (Cur().kw) {
      case Kw::End: case Kw::Else: case Kw::ElseIf: case Kw::Case: case Kw::Loop: case Kw::Next:
      case Kw::Wend:
        return true;
      default:
        return false;
    }
  }

  // The end of a header line (While ..., With ...), then the block it opens.
  Block ParseBlockAfterHeader(Context ctx) {
    EndOfStatement();
    return ParseBlock(ctx);
  }

  // Leaves the closing word unread. The block does not know which word should close it, so each
  // caller checks for its own and raises the matching error.
  Block ParseBlock(Context ctx) {
    Block block;
    while (true) {
      SkipNewlines();
      if (AtBlockEnd()) {
        // `End` alone is not a block end unless followed by a word it closes.
        break;
      }
      // A procedure or class inside a script-level block is declared as
      // if it stood outside it; elsewhere it is an error.
      if (ctx == Context::Global && ParseDeclaration(*unit_)) continue;
      // In a script-level block ParseDeclaration has already dealt with these, so this catches
      // procedures and classes nested in a procedure.
      if (AtDeclaration()) throw Error(err::kExpectedStatement);
      block.push_back(ParseStatement(ctx));
      // A closing word may come straight after a statement; anything else needs a line end or ':'
      // between the two.
      if (!AtBlockEnd()) EndOfStatement();
    }
    return block;
  }

  // A statement of that kind, placed where `at` starts.
  template <class T>
  static StmtPtr MakeStmt(const Token& at, T node) {
    auto s = std::make_unique<Stmt>();
    s->line = at.line;
    s->column = at.column;
    s->node = std::move(node);
    return s;
  }

  // One statement; the caller checks what ends it.
  StmtPtr ParseStatement(Context ctx) {
    // Nested blocks recurse through this method, so checking here bounds their depth whatever kind
    // of block they are.
    StackCheck();
    const Token& t = Cur();
    if (t.type != Tok::Keyword) {
      // ParseUnit handles Option at script level itself, so this is reached for one inside a block
      // or procedure, where it can no longer be first.
      if (t.type == Tok::Ident && IsWord("option")) throw Error(err::kMustBeFirstStatement);
      // `Erase a`; `erase = 1` assigns a variable of that name.
      if (t.kw == Kw::Erase && Peek().type == Tok::Ident) return ParseErase();
      // A leading dot is allowed for members of the With object, as in `.x = 1`.
      if (t.type != Tok::Ident && t.type != Tok::Dot) throw Error(err::kExpectedStatement);
      return ParseAssignOrCall();
    }
    switch (t.kw) {
      case Kw::Dim: return ParseDim();
      case Kw::Public:
      case Kw::Private:
        // Blocks pass their context down, so Public and Private variables are accepted inside an
        // If or a loop at script level but nowhere in a procedure.
        if (ctx != Context::Global) throw Error(err::kExpectedStatement);
        return PeekKw(1, Kw::Const) ? ParseConst() : ParseDim();
      case Kw::ReDim: return ParseReDim();
      case Kw::Const: return ParseConst();
      case Kw::If: return ParseIf(ctx);
      case Kw::Select: return ParseSelect(ctx);
      case Kw::For: return ParseFor(ctx);
      case Kw::Do: return ParseDo(ctx);
      case Kw::While: return ParseWhile(ctx);
      case Kw::Exit: return ParseExit();
      case Kw::On: return ParseOnError();
      case Kw::With: return ParseWith(ctx);
      case Kw::Set:
      case Kw::Let: return ParseSetOrLet();
      case Kw::Call: return ParseCall();
      case Kw::Stop: return MakeStmt(Next(), ast::Stop{});
      case Kw::Me: return ParseAssignOrCall();  // Me.x = ... or Me.Method
      // Closing words get here only from ParseUnit, as the block parsers stop at them first. A
      // stray Loop or Next at script level has its own error; the others fall to the default.
      case Kw::Loop: throw Error(err::kLoopWithoutDo);
      case Kw::Next: throw Error(err::kUnexpectedNext);
      default: throw Error(err::kExpectedStatement);
    }
  }

  // Call is allowed because an array element such as `a(1)` parses as one. Literals, parenthesised
  // expressions, Me and New are refused at their own position.
  void CheckTarget(const Expr& e) {
    if (e.kind != ExprKind::Name && e.kind != ExprKind::Member && e.kind != ExprKind::Call)
      throw SyntaxError(err::kExpectedIdentifier, e.line, e.column);
  }

  // Gives a bare `f` or `a.b` the shape of a call with no arguments, so that a call statement
  // always holds a Call node. The height is read after the move, from the node's new owner.
  ExprPtr WrapCall(ExprPtr callee) {
    auto c = NewExpr(ExprKind::Call, *callee);
    c->object = std::move(callee);
    c->height = c->object->height + 1;
    return c;
  }

  // conststat -> [PUBLIC | PRIVATE] CONST name '=' literal {',' name '=' literal}
  StmtPtr ParseConst() {
    const Token& at = Cur();
    ast::Const s;
    if (AtKw(Kw::Public) || AtKw(Kw::Private)) s.is_public = Next().kw == Kw::Public;
    ExpectKw(Kw::Const, err::kSyntax);
    ParseConstList(s.consts);
    return MakeStmt(at, std::move(s));
  }

  // erasestat -> ERASE target {',' target}
  StmtPtr ParseErase() {
    const Token& at = Next();
    ast::Erase s;
    while (true) {
      // Reads a full postfix form, so an element or member such as `a(1)` or `o.x` can be a target
      // as well as a plain name.
      s.targets.push_back(ParsePostfix(false));
      if (!At(Tok::Comma)) break;
      Next();
    }
    return MakeStmt(at, std::move(s));
  }

  // whilestat -> WHILE cond NEWLINE block WEND
  StmtPtr ParseWhile(Context ctx) {
    const Token& at = Next();
    ast::While s;
    s.cond = ParseExpr();
    s.body = ParseBlockAfterHeader(ctx);
    ExpectKw(Kw::Wend, err::kExpectedWend);
    return MakeStmt(at, std::move(s));
  }

  // exitstat -> EXIT (DO | FOR | SUB | FUNCTION | PROPERTY)
  StmtPtr ParseExit() {
    // Records only which kind is left. Nothing here checks that such a loop or procedure encloses
    // the statement.
    const Token& at = Next();
    ast::Exit s;
    if (AtKw(Kw::Do)) s.what = ExitWhat::Do;
    else if (AtKw(Kw::For)) s.what = ExitWhat::For;
    else if (AtKw(Kw::Sub)) s.what = ExitWhat::Sub;
    else if (AtKw(Kw::Function)) s.what = ExitWhat::Function;
    else if (AtKw(Kw::Property)) s.what = ExitWhat::Property;
    else throw Error(err::kInvalidExit);
    Next();
    return MakeStmt(at, s);
  }

  // onerrorstat -> ON ERROR (RESUME NEXT | GOTO 0)
  StmtPtr ParseOnError() {
    const Token& at = Next();
    ast::OnError s;
    if (!IsWord("error")) throw Error(err::kSyntax);
    Next();
    if (IsWord("resume")) {
      Next();
      ExpectKw(Kw::Next, err::kExpectedNext);
      s.resume_next = true;
    } else if (AtKw(Kw::GoTo)) {
      Next();
      // Tested by value: a number token equal to zero is accepted and every other target is a
      // syntax error. resume_next is not touched on this path.
      if (!(At(Tok::Number) && Cur().value.ToDouble() == 0)) throw Error(err::kSyntax);
      Next();
    } else {
      throw Error(err::kSyntax);
    }
    return MakeStmt(at, s);
  }

  // withstat -> WITH expr NEWLINE block END WITH
  StmtPtr ParseWith(Context ctx) {
    const Token& at = Next();
    ast::With s;
    s.object = ParseExpr();
    s.body = ParseBlockAfterHeader(ctx);
    ExpectKw(Kw::End, err::kExpectedEnd);
    ExpectKw(Kw::With, err::kExpectedWith);
    return MakeStmt(at, std::move(s));
  }

  // assignstat -> (SET | LET) target '=' expr
  StmtPtr ParseSetOrLet() {
    const Token& kw = Next();
    ast::Assign s;
    s.set = kw.kw == Kw::Set;
    // A Let statement starts at its target.
    const Token& at = s.set ? kw : Cur();
    // Passing true matters only for a blank before a parenthesis: `Set a (1) = x` is still read as
    // an element, because '=' follows the closing parenthesis.
    s.target = ParsePostfix(true);
    CheckTarget(*s.target);
    Expect(Tok::Eq, err::kExpectedEquals);
    s.value = ParseExpr();
    return MakeStmt(at, std::move(s));
  }

  // callstat -> CALL name ['(' args ')']
  StmtPtr ParseCall() {
    const Token& at = Next();
    ast::Call s;
    s.call_kw = true;
    // Passing false makes a blank before the parenthesis irrelevant: `Call f (a, b)` and `Call
    // f(a, b)` both read it as the argument list.
    ExprPtr e = ParsePostfix(false);
    if (e->kind != ExprKind::Call) e = WrapCall(std::move(e));
    s.call = std::move(e);
    return MakeStmt(at, std::move(s));
  }

  // assignstat -> target '=' expr
  // callstat -> name [args]: `f`, `f a, b`, `f(a)`, `f (a), b`
  StmtPtr ParseAssignOrCall() {
    const Token& at = Cur();
    // Postfix parsing stops before any operator, so the first '=' is the assignment and later ones
    // compare: `a = b = c` stores the result of `b = c` in a.
    ExprPtr head = ParsePostfix(true);
    if (At(Tok::Eq)) {
      CheckTarget(*head);
      Next();
      ast::Assign s;
      s.target = std::move(head);
      s.value = ParseExpr();
      return MakeStmt(at, std::move(s));
    }
    // For example `Me` on its own, which may begin a statement but is neither a target nor
    // something to call.
    if (head->kind != ExprKind::Name && head->kind != ExprKind::Member && head->kind != ExprKind::Call)
      throw SyntaxError(err::kExpectedStatement, head->line, head->column);
    ast::Call s;
    if (AtStatementEnd()) {
      s.call = CallWithoutArgList(std::move(head));
      return MakeStmt(at, std::move(s));
    }
    // `f (a), b` or `f (a) + 1`: the parenthesised part begins the first argument.
    auto call = NewExpr(ExprKind::Call, *head);
    // Without a blank, `f(a) + 1, b` has been read as the call `f(a)` with `+ 1, b` left over.
    // That call is taken apart: f becomes the callee, and `(a)` is handed back through injected_
    // as the first operand. ParseExpr then builds `(a) + 1`, and ParseArgList adds b. With a
    // blank, `f (a) + 1, b` arrives here as plain f and takes the other branch to the same
    // arguments.
    if (head->kind == ExprKind::Call && head->parens && head->args.size() == 1 &&
        head->args[0]->kind != ExprKind::Missing) {
      call->object = std::move(head->object);
      // Must be set right before ParseExpr, whose first ParsePrimary call takes it out again; left
      // set, it would replace an operand somewhere else.
      injected_ = Parenthesised(std::move(head->args[0]));
      call->args.push_back(ParseExpr());
      if (At(Tok::Comma)) {
        Next();
        ParseArgList(call->args, false);
      }
    } else {
      call->object = std::move(head);
      ParseArgList(call->args, false);
    }
    s.call = std::move(call);
    return MakeStmt(at, std::move(s));
  }

  // `f`, `f()`, `f(a)` as a whole statement: one parenthesised argument is
  // passed by value.
  ExprPtr CallWithoutArgList(ExprPtr head) {
    // `f(a, b)` as a whole statement is refused and needs Call or no parentheses. `f(a)` gets its
    // argument wrapped in a Paren node, which makes it match `f (a)`, and `f()` passes through
    // unchanged.
    if (!(head->kind == ExprKind::Call && head->parens)) return WrapCall(std::move(head));
    if (head->args.size() > 1) throw SyntaxError(err::kParenthesesOnSubCall, head->line, head->column);
    if (head->args.size() == 1 && head->args[0]->kind != ExprKind::Missing)
      head->args[0] = Parenthesised(std::move(head->args[0]));
    return head;
  }

  // Builds the kind of node ParsePrimary makes for `(e)`, but placed where e starts, since the
  // parenthesis token is no longer at hand.
  ExprPtr Parenthesised(ExprPtr e) {
    auto paren = NewExpr(ExprKind::Paren, *e);
    paren->object = std::move(e);
    return paren;
  }

  // Arguments of a call statement without parentheses: `f a, , c`.
  void ParseArgList(std::vector<ExprPtr>& args, bool in_parens) {
    // An empty place becomes a Missing node so that later arguments keep their index: `f a, , c`
    // gives a, Missing, c. The token that ends the list is left for the caller to check.
    while (true) {
      if (At(Tok::Comma)) {
        args.push_back(NewExpr(ExprKind::Missing, Cur()));
        Next();
        continue;
      }
      if ((in_parens && At(Tok::RParen)) || (!in_parens && AtStatementEnd())) {
        // Reaching the end with arguments already read means a comma came last: `f a,` gives a and
        // Missing, two arguments. An empty list, as in `f()`, stays empty.
        if (!args.empty()) args.push_back(NewExpr(ExprKind::Missing, Cur()));
        return;
      }
      args.push_back(ParseExpr());
      if (!At(Tok::Comma)) return;
      Next();
    }
  }

  // dimstat -> (DIM | PUBLIC | PRIVATE) name [bounds] {',' name [bounds]}
  StmtPtr ParseDim() {
    const Token& at = Next();
    ast::Dim s;
    // Also serves Public and Private variables at script level; Dim counts as public.
    s.is_public = at.kw != Kw::Private;
    while (true) {
      DimDecl d;
      d.line = Cur().line;
      d.column = Cur().column;
      d.name = ExpectName();
      if (At(Tok::LParen)) {
        // The flag is needed besides the bounds: `Dim a()` is an array with no bounds yet, while
        // `Dim a` is no array, and both have an empty list.
        d.is_array = true;
        d.bounds = ParseDimBounds();
      }
      s.decls.push_back(std::move(d));
      if (!At(Tok::Comma)) break;
      Next();
    }
    return MakeStmt(at, std::move(s));
  }

  // `(3, 4)` or `()`: upper bounds, integer constants.
  std::vector<ExprPtr> ParseDimBounds() {
    std::vector<ExprPtr> bounds;
    Expect(Tok::LParen, err::kExpectedLParen);
    if (At(Tok::RParen)) {
      Next();
      return bounds;
    }
    while (true) {
      // Only a number token will do, so `Dim a(n)` and `Dim a(-1)` are refused. ReDim takes its
      // bounds from full expressions instead.
      if (!At(Tok::Number)) throw Error(err::kExpectedInteger);
      auto e = NewExpr(ExprKind::Literal, Cur());
      e->value = Next().value;
      bounds.push_back(std::move(e));
      if (!At(Tok::Comma)) break;
      Next();
    }
    Expect(Tok::RParen, err::kExpectedRParen);
    return bounds;
  }

  // redimstat -> REDIM [PRESERVE] target '(' bounds ')' {',' target '(' bounds ')'}
  StmtPtr ParseReDim() {
    const Token& at = Next();
    ast::ReDim s;
    if (Cur().type == Tok::Ident && Cur().kw == Kw::Preserve) {
      s.preserve = true;
      Next();
    }
    while (true) {
      DimDecl d;
      d.line = Cur().line;
      d.column = Cur().column;
      // Target and bounds are read together as one call and then split, the last pair of
      // parentheses being the bounds. `ReDim a(1)(5)` gives the target `a(1)` and the bound 5.
      ExprPtr target = ParsePostfix(false);
      if (target->kind != ExprKind::Call || !target->parens || target->args.empty())
        throw SyntaxError(err::kExpectedLParen, target->line, target->column);
      for (auto& a : target->args) {
        // An argument list may have gaps but bounds may not, so `ReDim a(1, )` is refused.
        if (a->kind == ExprKind::Missing) throw SyntaxError(err::kExpectedExpression, a->line, a->column);
        d.bounds.push_back(std::move(a));
      }
      d.target = std::move(target->object);
      // The name is filled in only for a plain variable; for a member or an element, target alone
      // tells what is resized.
      if (d.target->kind == ExprKind::Name) d.name = d.target->name;
      s.decls.push_back(std::move(d));
      if (!At(Tok::Comma)) break;
      Next();
    }
    return MakeStmt(at, std::move(s));
  }

  // Shared by script-level or local constants and those of a class. The line end is left to the
  // caller.
  void ParseConstList(std::vector<ConstDecl>& out) {
    while (true) {
      ConstDecl c;
      c.line = Cur().line;
      c.column = Cur().column;
      c.name = ExpectName();
      Expect(Tok::Eq, err::kExpectedEquals);
      c.value = ParseConstValue();
      out.push_back(std::move(c));
      if (!At(Tok::Comma)) break;
      Next();
    }
  }

  // A literal, optionally signed or in parentheses.
  ExprPtr ParseConstValue() {
    if (At(Tok::LParen)) {
      Next();
      ExprPtr e = ParseConstValue();
      Expect(Tok::RParen, err::kExpectedRParen);
      return e;
    }
    // At most one sign is taken, directly before the literal: `-1` is accepted, `--1` and `-(1)`
    // are not. A plus leaves no trace in the tree.
    bool neg = false;
    if (At(Tok::Minus) || At(Tok::Plus)) {
      neg = At(Tok::Minus);
      Next();
    }
    const Token& t = Cur();
    auto e = NewExpr(ExprKind::Literal, t);
    // After a minus only numbers, dates, True and False remain possible; the other branches test
    // for it and the value then fails as not a literal.
    if (t.type == Tok::Number || t.type == Tok::Date) e->value = t.value;
    else if (t.type == Tok::String && !neg) e->value = Variant(t.text);
    else if (t.type == Tok::Keyword && t.kw == Kw::True) e->value = Variant(true);
    else if (t.type == Tok::Keyword && t.kw == Kw::False) e->value = Variant(false);
    else if (t.type == Tok::Keyword && t.kw == Kw::Empty && !neg) e->value = Variant();
    else if (t.type == Tok::Keyword && t.kw == Kw::Null && !neg) e->value = Variant::Null();
    else if (t.type == Tok::Keyword && t.kw == Kw::Nothing && !neg) {
      Next();
      return NewExpr(ExprKind::Nothing, t);
    } else if (t.type == Tok::Ident && !neg) {
      // Another constant's name: the compiler checks it is one.
      auto n = NewExpr(ExprKind::Name, t);
      n->name = Next().text;
      return n;
    } else {
      throw Error(err::kExpectedLiteral);
    }
    // Passes the literal for the branches above that only copied its value. Nothing and a
    // constant's name have moved on and returned already.
    Next();
    // The sign is kept as a Unary node over the literal and not folded into the value; both nodes
    // are placed at the literal.
    if (neg) {
      auto u = NewExpr(ExprKind::Unary, t);
      u->un = UnOp::Neg;
      u->object = std::move(e);
      return u;
    }
    return e;
  }

  // ifstat -> IF cond THEN NEWLINE block {ELSEIF cond THEN block} [ELSE block] END IF
  //         | IF cond THEN linestats [ELSE linestats] [END IF]
  StmtPtr ParseIf(Context ctx) {
    const Token& at = Next();
    ast::If s;
    IfArm arm;
    arm.cond = ParseExpr();
    ExpectKw(Kw::Then, err::kExpectedThen);
    if (!AtEndOfStatement() || Cur().colon) {
      // Single-line form: statements up to the line end, an optional Else
      // part. `Then :` starts one too, with an empty statement.
      arm.body = ParseLineStatements(ctx);
      s.arms.push_back(std::move(arm));
      // In `If a Then If b Then x Else y` the inner If is parsed within the outer one's statements
      // and sees Else first, so Else belongs to the nearest If.
      if (AtKw(Kw::Else)) {
        Next();
        s.else_block = ParseLineStatements(ctx);
      }
      // End is taken only when If follows. In `If a Then x End Sub` it closes the procedure and
      // must stay for ParseProcedure.
      if (AtKw(Kw::End) && PeekKw(1, Kw::If)) {
        Next();
        Next();
      }
      return MakeStmt(at, std::move(s));
    }
    EndOfStatement();
    arm.body = ParseBlock(ctx);
    s.arms.push_back(std::move(arm));
    while (AtKw(Kw::ElseIf)) {
      Next();
      IfArm a;
      a.cond = ParseExpr();
      ExpectKw(Kw::Then, err::kExpectedThen);
      // No line end is required after Then here, so `ElseIf b Then x = 1` may carry its first
      // statement on the same line, unlike the opening If, where that selects the single-line
      // form.
      a.body = ParseBlock(ctx);
      s.arms.push_back(std::move(a));
    }
    // Else comes once and last: another Else or ElseIf ends its block too and then fails the test
    // for End.
    if (AtKw(Kw::Else)) {
      Next();
      s.else_block = ParseBlock(ctx);
      if (!AtKw(Kw::End)) throw Error(err::kExpectedEnd);
    }
    ExpectKw(Kw::End, err::kExpectedEnd);
    ExpectKw(Kw::If, err::kExpectedIf);
    return MakeStmt(at, std::move(s));
  }

  // Statements separated by ':' up to the end of the line, an Else or a
  // word closing a block (End If, End Sub ...).
  Block ParseLineStatements(Context ctx) {
    Block b;
    while (true) {
      while (At(Tok::Newline) && Cur().colon) Next();
      // Colons have just been skipped, so a Newline here is a real line end. It is not consumed,
      // since the caller of the whole If statement checks it.
      if (AtStatementEnd()) break;
      b.push_back(ParseStatement(ctx));
      // Goes back to the loop that skips colons, so `x = 1 : : y = 2` gives two statements and a
      // trailing colon adds none.
      if (At(Tok::Newline) && Cur().colon) continue;
      if (!AtStatementEnd()) throw Error(err::kExpectedEndOfStatement);
    }
    return b;
  }

  // selectstat -> SELECT CASE expr NEWLINE {CASE tests NEWLINE block} [CASE ELSE block] END SELECT
  StmtPtr ParseSelect(Context ctx) {
    const Token& at = Next();
    ast::Select s;
    ExpectKw(Kw::Case, err::kExpectedCase);
    s.expr = ParseExpr();
    EndOfStatement();
    SkipNewlines();
    // A Select without any Case is accepted. Anything else in front of the first Case fails below,
    // where End is expected.
    while (AtKw(Kw::Case)) {
      CaseArm arm;
      arm.line = Cur().line;
      Next();
      if (AtKw(Kw::Else)) {
        Next();
        s.has_else = true;
        // The line end is optional after Case Else, so a statement may follow on the same line;
        // after other Case lines a line end or ':' is required.
        if (At(Tok::Newline)) Next();
        s.else_block = ParseBlock(ctx);
        // Case Else must be last: a Case after it stops its block and is refused where End is
        // expected.
        break;
      }
      while (true) {
        arm.tests.push_back(ParseCaseTest());
        if (!At(Tok::Comma)) break;
        Next();
      }
      if (At(Tok::Newline)) Next();
      else if (!At(Tok::End)) throw Error(err::kExpectedEndOfStatement);
      arm.body = ParseBlock(ctx);
      s.cases.push_back(std::move(arm));
    }
    ExpectKw(Kw::End, err::kExpectedEnd);
    ExpectKw(Kw::Select, err::kExpectedSelect);
    return MakeStmt(at, std::move(s));
  }

  // test -> IS relop expr | expr [TO expr]
  CaseTest ParseCaseTest() {
    CaseTest test;
    if (AtKw(Kw::Is)) {
      Next();
      test.kind = CaseTest::Is;
      switch (Cur().type) {
        case Tok::Eq: test.op = BinOp::Eq; break;
        case Tok::Ne: test.op = BinOp::Ne; break;
        case Tok::Lt: test.op = BinOp::Lt; break;
        case Tok::Gt: test.op = BinOp::Gt; break;
        case Tok::Le: test.op = BinOp::Le; break;
        case Tok::Ge: test.op = BinOp::Ge; break;
        default: throw Error(err::kSyntax);
      }
      Next();
      test.a = ParseExpr();
      return test;
    }
    // To is no operator, so ParseExpr stops in front of it: `Case 1 To 5` puts 1 in a and 5 in b.
    // With no To the test keeps its initial kind and only a is set.
    test.a = ParseExpr();
    if (AtKw(Kw::To)) {
      Next();
      test.kind = CaseTest::Range;
      test.b = ParseExpr();
    }
    return test;
  }

  // forstat -> FOR name '=' expr TO expr [STEP expr] NEWLINE block NEXT [name]
  //          | FOR EACH name IN expr NEWLINE block NEXT [name]
  StmtPtr ParseFor(Context ctx) {
    const Token& at = Next();
    if (AtKw(Kw::Each)) {
      Next();
      ast::ForEach s;
      s.var = ExpectName();
      ExpectKw(Kw::In, err::kExpectedIn);
      s.items = ParseExpr();
      s.body = ParseLoopBody(ctx, s.var);
      return MakeStmt(at, std::move(s));
    }
    ast::For s;
    if (!At(Tok::Ident)) throw Error(err::kInvalidForVariable);
    s.var = Next().text;
    Expect(Tok::Eq, err::kExpectedEquals);
    s.from = ParseExpr();
    ExpectKw(Kw::To, err::kExpectedTo);
    s.to = ParseExpr();
    // Step comes as a name and not as a keyword. A name cannot continue an expression, so the
    // upper limit ends before it; without Step, s.step stays null.
    if (Cur().type == Tok::Ident && Cur().kw == Kw::Step) {
      Next();
      s.step = ParseExpr();
    }
    s.body = ParseLoopBody(ctx, s.var);
    return MakeStmt(at, std::move(s));
  }

  // NEWLINE block NEXT [var]
  Block ParseLoopBody(Context ctx, const std::string& var) {
    Block body = ParseBlockAfterHeader(ctx);
    ExpectKw(Kw::Next, err::kExpectedNext);
    // The name after Next is optional, but when given it must be this loop's variable, compared
    // without regard to case: `For i = 1 To 3` cannot close with `Next j`.
    if (At(Tok::Ident)) {
      if (!EqualsNoCase(Cur().text, var)) throw Error(err::kInvalidForVariable);
      Next();
    }
    return body;
  }

  // dostat -> DO [(WHILE | UNTIL) cond] NEWLINE block LOOP [(WHILE | UNTIL) cond]
  StmtPtr ParseDo(Context ctx) {
    const Token& at = Next();
    ast::Do s;
    if (AtKw(Kw::While) || AtKw(Kw::Until)) {
      s.test_first = true;
      s.until = AtKw(Kw::Until);
      Next();
      s.cond = ParseExpr();
    }
    if (!AtEndOfStatement()) throw Error(1028);
    s.body = ParseBlockAfterHeader(ctx);
    ExpectKw(Kw::Loop, err::kExpectedLoop);
    // A condition may stand after Do or after Loop but not both, and s.cond shows that the first
    // was given. With neither it stays null.
    if (AtKw(Kw::While) || AtKw(Kw::Until)) {
      if (s.cond) throw Error(err::kExpectedEndOfStatement);
      s.until = AtKw(Kw::Until);
      Next();
      s.cond = ParseExpr();
    }
    return MakeStmt(at, std::move(s));
  }

  // ---- expressions ----
  ExprPtr NewExpr(ExprKind k, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->line = at.line;
    e->column = at.column;
    return e;
  }
  // Places a new node where an existing one starts, so `a + b` is reported at a and not at its
  // operator.
  ExprPtr NewExpr(ExprKind k, const Expr& at) {
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->line = at.line;
    e->column = at.column;
    return e;
  }

  // Turns exhausted stack into an ordinary syntax error at the current token. Every recursive path
  // through expressions and nested blocks needs such a call on it.
  void StackCheck() {
    if (StackExhausted()) throw Error(err::kOutOfStack);
  }

  // A chain like `a + a + a` is built in a loop, each operator one level higher on the left, so
  // the parser's own stack does not grow and StackCheck cannot notice it. The height limit stops
  // it for whatever later walks the tree. The left side is read for position and height before it
  // is moved.
  ExprPtr MakeBinary(BinOp op, ExprPtr l, ExprPtr r) {
    auto e = NewExpr(ExprKind::Binary, *l);
    e->bin = op;
    e->height = std::max(l->height, r->height) + 1;
    if (e->height > kMaxExprHeight) throw Error(err::kOutOfStack);
    e->object = std::move(l);
    e->right = std::move(r);
    return e;
  }

  ExprPtr ParseExpr() {
    StackCheck();
    return ParseImp();
  }

  // Each level reads its operands from the next tighter one and folds repeated operators to the
  // left, so `a Imp b Imp c` is `(a Imp b) Imp c`. From loosest to tightest: Imp, Eqv, Xor, Or,
  // And, Not, comparisons and Is, &, + and -, Mod, \, * and /, ^, then signs.
  ExprPtr ParseImp() {
    ExprPtr l = ParseEqv();
    while (AtKw(Kw::Imp)) Next(), l = MakeBinary(BinOp::Imp, std::move(l), ParseEqv());
    return l;
  }
  ExprPtr ParseEqv() {
    ExprPtr l = ParseXor();
    while (AtKw(Kw::Eqv)) Next(), l = MakeBinary(BinOp::Eqv, std::move(l), ParseXor());
    return l;
  }
  ExprPtr ParseXor() {
    ExprPtr l = ParseOr();
    while (AtKw(Kw::Xor)) Next(), l = MakeBinary(BinOp::Xor, std::move(l), ParseOr());
    return l;
  }
  ExprPtr ParseOr() {
    ExprPtr l = ParseAnd();
    while (AtKw(Kw::Or)) Next(), l = MakeBinary(BinOp::Or, std::move(l), ParseAnd());
    return l;
  }
  ExprPtr ParseAnd() {
    ExprPtr l = ParseNot();
    while (AtKw(Kw::And)) Next(), l = MakeBinary(BinOp::And, std::move(l), ParseNot());
    return l;
  }
  ExprPtr ParseNot() {
    // Not is looser than comparison: `Not a = b` negates `a = b`. While an operand waits in
    // injected_, the current token comes after it and cannot be its prefix.
    if (AtKw(Kw::Not) && !injected_) {
      auto e = NewExpr(ExprKind::Unary, Cur());
      Next();
      // A run of Nots recurses here without going through ParseExpr, so it needs its own check.
      StackCheck();
      e->un = UnOp::Not;
      e->object = ParseNot();
      e->height = e->object->height + 1;
      if (e->height > kMaxExprHeight) throw Error(err::kOutOfStack);
      return e;
    }
    return ParseCompare();
  }
  // Comparisons chain to the left: inside an expression `a = b = c` compares the result of `a = b`
  // with c.
  ExprPtr ParseCompare() {
    ExprPtr l = ParseConcat();
    while (true) {
      BinOp op;
      switch (Cur().type) {
        case Tok::Eq: op = BinOp::Eq; break;
        case Tok::Ne: op = BinOp::Ne; break;
        case Tok::Lt: op = BinOp::Lt; break;
        case Tok::Gt: op = BinOp::Gt; break;
        case Tok::Le: op = BinOp::Le; break;
        case Tok::Ge: op = BinOp::Ge; break;
        case Tok::Keyword:
          if (Cur().kw == Kw::Is) {
            op = BinOp::Is;
            break;
          }
          // Any other keyword, such as Then, To or And, ends this level and is left for a looser
          // level or the statement.
          return l;
        default: return l;
      }
      // That Not takes the comparisons after it along: `a <> Not b = c` is `a <> (Not (b = c))`.
      Next();
      // `a <> Not b`: a Not right after the operator is the operand's own.
      l = MakeBinary(op, std::move(l), AtKw(Kw::Not) ? ParseNot() : ParseConcat());
    }
  }
  // Looser than + and -, so `a & b + c` joins a with the sum of b and c.
  ExprPtr ParseConcat() {
    ExprPtr l = ParseAdd();
    while (At(Tok::Amp)) Next(), l = MakeBinary(BinOp::Concat, std::move(l), ParseAdd());
    return l;
  }
  ExprPtr ParseAdd() {
    ExprPtr l = ParseMod();
    while (At(Tok::Plus) || At(Tok::Minus)) {
      BinOp op = At(Tok::Plus) ? BinOp::Add : BinOp::Sub;
      Next();
      l = MakeBinary(op, std::move(l), ParseMod());
    }
    return l;
  }
  ExprPtr ParseMod() {
    ExprPtr l = ParseIntDiv();
    while (AtKw(Kw::Mod)) Next(), l = MakeBinary(BinOp::Mod, std::move(l), ParseIntDiv());
    return l;
  }
  ExprPtr ParseIntDiv() {
    ExprPtr l = ParseMul();
    while (At(Tok::Backslash)) Next(), l = MakeBinary(BinOp::IntDiv, std::move(l), ParseMul());
    return l;
  }
  // Both operators share one level and go left to right: `12 / 2 * 3` is 18.
  ExprPtr ParseMul() {
    ExprPtr l = ParsePow();
    while (At(Tok::Star) || At(Tok::Slash)) {
      BinOp op = At(Tok::Star) ? BinOp::Mul : BinOp::Div;
      Next();
      l = MakeBinary(op, std::move(l), ParsePow());
    }
    return l;
  }
  // pow -> signed {'^' signed}: a sign binds tighter than ^, so that -3^2
  // is 9 and 2^-1 is 0.5, as the language has it.
  ExprPtr ParsePow() {
    // Powers also group to the left: `2 ^ 3 ^ 2` is 8 ^ 2, that is 64.
    ExprPtr l = ParseSigned();
    while (At(Tok::Caret)) Next(), l = MakeBinary(BinOp::Pow, std::move(l), ParseSigned());
    return l;
  }
  // signed -> ('-' | '+') signed | postfix
  ExprPtr ParseSigned() {
    // The test of injected_ keeps `f(a) - 1` a subtraction: the minus is the current token while
    // `(a)` still waits, and without the test it would be read as a sign.
    if ((At(Tok::Minus) || At(Tok::Plus)) && !injected_) {
      auto e = NewExpr(ExprKind::Unary, Cur());
      e->un = At(Tok::Minus) ? UnOp::Neg : UnOp::Plus;
      Next();
      StackCheck();
      e->object = ParseSigned();
      e->height = e->object->height + 1;
      if (e->height > kMaxExprHeight) throw Error(err::kOutOfStack);
      return e;
    }
    return ParsePostfix(false);
  }

  // A primary with its member accesses and argument lists. At the head of a
  // statement a parenthesis after a blank starts an argument, unless an
  // assignment follows its closing parenthesis (`a (1) = 2`).
  ExprPtr ParsePostfix(bool statement_head) {
    // Parentheses, argument lists and operands all pass through here, so deep nesting is caught
    // even where no operator is involved.
    StackCheck();
    ExprPtr e = ParsePrimary();
    while (true) {
      // `obj.x`, and `obj _` / `.x` continued on the next line.
      if (At(Tok::Dot) && (!Cur().space_before || Cur().continued)) {
        // A dot after a blank on the same line does not get here: in `f .x` it begins an argument,
        // a member of the With object.
        Next();
        // After a dot keywords are names too, so members may be called End or Next.
        if (!At(Tok::Ident) && !At(Tok::Keyword)) throw Error(err::kExpectedIdentifier);
        auto m = NewExpr(ExprKind::Member, *e);
        m->name = Next().text;
        m->height = e->height + 1;
        m->object = std::move(e);
        e = std::move(m);
        continue;
      }
      if (At(Tok::LParen)) {
        // `f (a), b` stops here with f alone, leaving `(a)` to the argument list, while `a (1) =
        // 2` goes on and reads the index.
        if (statement_head && Cur().space_before && !ParenFollowedByAssign()) break;
        Next();
        auto c = NewExpr(ExprKind::Call, *e);
        c->parens = true;
        ParseArgList(c->args, true);
        Expect(Tok::RParen, err::kExpectedRParen);
        int h = e->height;
        for (const auto& a : c->args) h = std::max(h, a->height);
        c->height = h + 1;
        // Chained lists such as `a(1)(1)(1)` grow by one level each in this loop, which StackCheck
        // does not see, so they are held to the same limit as operators.
        if (c->height > kMaxExprHeight) throw Error(err::kOutOfStack);
        c->object = std::move(e);
        e = std::move(c);
        continue;
      }
      break;
    }
    return e;
  }

  // Scans ahead from the current '(' to its match without moving the position. For `a (b(1)) = 2`
  // the depth runs 1, 2, 1, 0 and the next token is '=', so the answer is true. A line end or ':'
  // before the match gives false.
  bool ParenFollowedByAssign() const {
    int depth = 0;
    for (size_t i = p_; i < t_.size(); ++i) {
      Tok k = t_[i].type;
      if (k == Tok::LParen) ++depth;
      else if (k == Tok::RParen && --depth == 0) return i + 1 < t_.size() && t_[i + 1].type == Tok::Eq;
      else if (k == Tok::Newline || k == Tok::End) return false;
    }
    return false;
  }

  ExprPtr ParsePrimary() {
    // Moving the node out empties injected_, so it is handed out once and no token is consumed for
    // it; afterwards Not and signs are read as usual.
    if (injected_) return std::move(injected_);
    const Token& t = Cur();
    switch (t.type) {
      case Tok::Number:
      case Tok::Date: {
        auto e = NewExpr(ExprKind::Literal, t);
        e->value = Next().value;
        return e;
      }
      case Tok::String: {
        auto e = NewExpr(ExprKind::Literal, t);
        e->value = Variant(Next().text);
        return e;
      }
      case Tok::Ident: {
        auto e = NewExpr(ExprKind::Name, t);
        e->name = Next().text;
        return e;
      }
      // The node's object stays null, which sets it apart from the member of a written object, as
      // in `a.x`.
      case Tok::Dot: {
        // `.Name` inside With.
        auto e = NewExpr(ExprKind::Member, t);
        Next();
        if (!At(Tok::Ident) && !At(Tok::Keyword)) throw Error(err::kExpectedIdentifier);
        e->name = Next().text;
        return e;
      }
      // Parentheses stay in the tree as a Paren node, because in a call statement they mean that
      // the argument goes by value.
      case Tok::LParen: {
        Next();
        auto e = NewExpr(ExprKind::Paren, t);
        e->object = ParseExpr();
        e->height = e->object->height + 1;
        Expect(Tok::RParen, err::kExpectedRParen);
        return e;
      }
      case Tok::Keyword:
        switch (t.kw) {
          case Kw::True:
          case Kw::False: {
            auto e = NewExpr(ExprKind::Literal, t);
            e->value = Variant(t.kw == Kw::True);
            Next();
            return e;
          }
          // A new Literal's value is already Empty, so nothing has to be assigned.
          case Kw::Empty: {
            auto e = NewExpr(ExprKind::Literal, t);
            Next();
            return e;
          }
          case Kw::Null: {
            auto e = NewExpr(ExprKind::Literal, t);
            e->value = Variant::Null();
            Next();
            return e;
          }
          case Kw::Nothing:
            Next();
            return NewExpr(ExprKind::Nothing, t);
          case Kw::Me:
            Next();
            return NewExpr(ExprKind::Me, t);
          // Takes a plain class name, which is not looked up here.
          case Kw::New: {
            auto e = NewExpr(ExprKind::New, t);
            Next();
            e->name = ExpectName();
            return e;
          }
          default:
            break;
        }
        break;
      default:
        break;
    }
    // No token has been consumed on the way here, so the error points at the one that cannot begin
    // an operand.
    throw Error(err::kExpectedExpression);
  }

  // Must not change after construction: methods hold references to its tokens across many calls to
  // Next.
  std::vector<Token> t_;
  // Index of the current token, kept below t_.size() by Next.
  size_t p_ = 0;
  ExprPtr injected_;  // a primary already parsed, for the next ParsePrimary
  Unit* unit_ = nullptr;  // the unit being parsed, which takes nested procedures
};

}  // namespace

// A syntax error leaves as an exception, so the caller gets either a complete unit or none.
ast::Unit ParseUnit(std::string_view text) {
  StackBase base;
  return Parser(Tokenize(text)).ParseUnit();
}

// For text that is one expression and no statement, so `a = 1` is a comparison here and not an
// assignment.
ast::ExprPtr ParseExpression(std::string_view text) {
  StackBase base;
  return Parser(Tokenize(text)).ParseLoneExpression();
}

}  // namespace corvane::script
