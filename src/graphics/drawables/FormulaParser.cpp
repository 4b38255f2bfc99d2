#include "FormulaParser.h"

#include <memory>
#include <vector>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Letters of the scripts a formula uses: Latin, Latin-1 and Extended, Greek.
bool IsLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x391 && c <= 0x3C9);
}

enum class TKind { Atom, Operator, Open, Close, Comparison };

struct TToken {
  TKind Kind;
  std::u16string Text;  // with the blanks that come before it
  char16_t Op = 0;      // the operator's character
};

std::vector<TToken> Tokens(const std::u16string& text) {
  std::vector<TToken> tokens;
  std::u16string blanks;
  for (size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    if (IsBlank(c)) {
      blanks += c;
      ++i;
      continue;
    }
    TToken t{TKind::Atom, blanks};
    blanks.clear();
    size_t end = i + 1;
    if (IsDigit(c)) {
      while (end < text.size() && (IsDigit(text[end]) || ((text[end] == u'.' || text[end] == u',') && end + 1 < text.size() && IsDigit(text[end + 1]))))
        ++end;
    } else if (IsLetter(c)) {
      while (end < text.size() && IsLetter(text[end])) ++end;
    } else if (c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'^' || c == u'_') {
      t.Kind = TKind::Operator;
      t.Op = c;
    } else if (c == u'(') {
      t.Kind = TKind::Open;
    } else if (c == u')') {
      t.Kind = TKind::Close;
    } else if (c == u'=' || c == 0x2248) {
      t.Kind = TKind::Comparison;
    } else if (c == u'<' || c == u'>') {
      t.Kind = TKind::Comparison;
      if (end < text.size() && text[end] == u'=') ++end;
    }
    t.Text += text.substr(i, end - i);
    tokens.push_back(std::move(t));
    i = end;
  }
  if (!blanks.empty()) tokens.push_back({TKind::Atom, blanks});
  return tokens;
}

struct TNode {
  enum TType { Atom, Sequence, Unary, Binary, Paren } Type;
  std::u16string Text;  // atom text; unary and binary operator; opening parenthesis
  std::u16string Close;  // closing parenthesis (may be empty when missing)
  char16_t Op = 0;
  std::vector<std::unique_ptr<TNode>> Children;
};

using TNodePtr = std::unique_ptr<TNode>;

TNodePtr Leaf(std::u16string text) {
  auto n = std::make_unique<TNode>();
  n->Type = TNode::Atom;
  n->Text = std::move(text);
  return n;
}

int Priority(char16_t op) {
  switch (op) {
    case u'+': case u'-': return 1;
    case u'*': case u'/': return 2;
    case u'^': case u'_': return 3;
    default: return 0;
  }
}

// Precedence climbing over one part (tokens without comparisons).
class TReader {
public:
  TReader(const std::vector<TToken>& tokens, size_t first, size_t last) : FT(tokens), FAt(first), FEnd(last) {}

  TNodePtr Expression(int minPriority, int depth) {
    TNodePtr left = Juxtaposed(depth);
    int fractions = 0;
    while (FAt < FEnd && FT[FAt].Kind == TKind::Operator && Priority(FT[FAt].Op) >= minPriority) {
      const TToken& op = FT[FAt++];
      const int p = Priority(op.Op);
      TNodePtr right = p == 3 ? ScriptOperand(op.Op, depth + 1) : Expression(p + 1, depth + 1);
      if (op.Op == u'/' || p == 3) {
        // Each fraction of a chain nests the one before it: the chain is
        // bounded like any nesting, its rest read as plain text.
        left = Binary(op, std::move(left), std::move(right));
        if (op.Op == u'/' && ++fractions >= FormulaMaxDepth) {
          std::vector<TNodePtr> parts;
          parts.push_back(std::move(left));
          parts.push_back(Leaf(Rest()));
          left = SequenceOf(std::move(parts));
        }
        continue;
      }
      // Sums and products need no grouping: they stay one flat sequence
      // however long, so that nothing recurses along them.
      if (left->Type != TNode::Sequence) {
        std::vector<TNodePtr> parts;
        parts.push_back(std::move(left));
        left = SequenceOf(std::move(parts));
      }
      left->Children.push_back(Leaf(op.Text));
      left->Children.push_back(std::move(right));
    }
    return left;
  }

  bool AtEnd() const { return FAt >= FEnd; }
  // What the reading could not take (an unmatched closing parenthesis, text
  // beyond the depth limit) as plain text.
  std::u16string Rest() {
    std::u16string rest;
    for (; FAt < FEnd; ++FAt) rest += FT[FAt].Text;
    return rest;
  }
  const TToken& Peek() const { return FT[FAt]; }
  void Skip() { ++FAt; }

private:
  static TNodePtr Binary(const TToken& op, TNodePtr left, TNodePtr right) {
    auto n = std::make_unique<TNode>();
    n->Type = TNode::Binary;
    n->Op = op.Op;
    n->Text = op.Text;
    n->Children.push_back(std::move(left));
    n->Children.push_back(std::move(right));
    return n;
  }

  static TNodePtr SequenceOf(std::vector<TNodePtr> parts) {
    auto n = std::make_unique<TNode>();
    n->Type = TNode::Sequence;
    n->Children = std::move(parts);
    return n;
  }

  bool AtScript() const { return FAt < FEnd && FT[FAt].Kind == TKind::Operator && Priority(FT[FAt].Op) == 3; }

  // Operands written side by side ("2x", "sin x") bind like a product
  // without a sign, more weakly than scripts.
  TNodePtr Juxtaposed(int depth) {
    TNodePtr first = Scripted(depth);
    if (FAt >= FEnd || (FT[FAt].Kind != TKind::Atom && FT[FAt].Kind != TKind::Open)) return first;
    auto seq = std::make_unique<TNode>();
    seq->Type = TNode::Sequence;
    seq->Children.push_back(std::move(first));
    while (FAt < FEnd && (FT[FAt].Kind == TKind::Atom || FT[FAt].Kind == TKind::Open))
      seq->Children.push_back(Scripted(depth));
    return seq;
  }

  // An operand with the scripts that follow it ("E_0^2").
  TNodePtr Scripted(int depth) {
    TNodePtr base = Primary(depth);
    while (AtScript()) {
      const TToken& op = FT[FAt++];
      base = Binary(op, std::move(base), ScriptOperand(op.Op, depth + 1));
    }
    return base;
  }

  // What a script takes: one operand; a superscript's operand keeps a
  // superscript of its own ("e^x^2" raises x to 2 first), whereas "x_i^2"
  // gives x both scripts.
  TNodePtr ScriptOperand(char16_t script, int depth) {
    TNodePtr operand = Primary(depth);
    if (script == u'^' && FAt < FEnd && FT[FAt].Kind == TKind::Operator && FT[FAt].Op == u'^') {
      const TToken& op = FT[FAt++];
      operand = Binary(op, std::move(operand), ScriptOperand(u'^', depth + 1));
    }
    return operand;
  }

  TNodePtr Primary(int depth) {
    if (FAt >= FEnd) return Leaf(u"");
    const TToken& t = FT[FAt];
    if (depth > FormulaMaxDepth) return Leaf(Rest());
    if (t.Kind == TKind::Atom) {
      ++FAt;
      return Leaf(t.Text);
    }
    if (t.Kind == TKind::Operator && (t.Op == u'+' || t.Op == u'-')) {
      ++FAt;
      auto n = std::make_unique<TNode>();
      n->Type = TNode::Unary;
      n->Text = t.Text;
      n->Children.push_back(Scripted(depth + 1));
      return n;
    }
    if (t.Kind == TKind::Open) {
      ++FAt;
      auto n = std::make_unique<TNode>();
      n->Type = TNode::Paren;
      n->Text = t.Text;
      n->Children.push_back(Expression(1, depth + 1));
      if (FAt < FEnd && FT[FAt].Kind == TKind::Close) n->Close = FT[FAt++].Text;
      return n;
    }
    // An operator with no operand before it: the operand is empty.
    return Leaf(u"");
  }

  const std::vector<TToken>& FT;
  size_t FAt, FEnd;
};

std::u16string Grouped(const std::u16string& content) {
  return std::u16string(1, FormulaGroupOpen) + content + FormulaGroupClose;
}

bool IsFraction(const TNode& n) { return n.Type == TNode::Binary && n.Op == u'/'; }

// top: the node is the whole of its level, where one "/" may stand outside
// every group.
std::u16string Emit(const TNode& n, bool top) {
  switch (n.Type) {
    case TNode::Atom: return n.Text;
    case TNode::Sequence: {
      std::u16string s;
      for (const TNodePtr& c : n.Children) s += Emit(*c, false);
      return s;
    }
    case TNode::Unary: return n.Text + Emit(*n.Children[0], false);
    case TNode::Paren: {
      const TNode& inner = *n.Children[0];
      if (IsFraction(inner) && !top) return Grouped(n.Text + Emit(inner, true) + n.Close);
      return n.Text + Emit(inner, top && IsFraction(inner)) + n.Close;
    }
    case TNode::Binary: {
      const TNode& left = *n.Children[0];
      const TNode& right = *n.Children[1];
      if (n.Op == u'^' || n.Op == u'_') {
        // A fraction before a script is a group (shown in parentheses).
        const std::u16string base = IsFraction(left) ? Grouped(Emit(left, true)) : Emit(left, false);
        return base + n.Text + Grouped(Emit(right, true));
      }
      if (n.Op == u'/') {
        const std::u16string fraction = Emit(left, false) + n.Text + Emit(right, false);
        return top ? fraction : Grouped(fraction);
      }
      return Emit(left, false) + n.Text + Emit(right, false);
    }
  }
  return {};
}

std::u16string RegroupPart(const std::vector<TToken>& tokens, size_t first, size_t last, bool single) {
  TReader reader(tokens, first, last);
  std::u16string out;
  bool firstPiece = true;
  while (!reader.AtEnd()) {
    // An unmatched closing parenthesis stays as it is, and reading goes on.
    if (reader.Peek().Kind == TKind::Close) {
      out += reader.Peek().Text;
      reader.Skip();
      continue;
    }
    TNodePtr tree = reader.Expression(1, 0);
    const bool alone = firstPiece && reader.AtEnd();
    const bool top = single && alone;
    out += top ? Emit(*tree, true) : (IsFraction(*tree) ? Grouped(Emit(*tree, true)) : Emit(*tree, false));
    firstPiece = false;
  }
  return out;
}

}  // namespace

std::u16string RegroupFormula(const std::u16string& text) {
  const std::vector<TToken> tokens = Tokens(text);
  std::vector<size_t> cuts;
  for (size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].Kind == TKind::Comparison) cuts.push_back(i);
  const bool single = cuts.empty();
  std::u16string out;
  size_t start = 0;
  for (size_t cut : cuts) {
    out += RegroupPart(tokens, start, cut, false);
    out += tokens[cut].Text;
    start = cut + 1;
  }
  out += RegroupPart(tokens, start, tokens.size(), single);
  return out;
}

std::u16string StripParentheses(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u" \t");
  const size_t last = text.find_last_not_of(u" \t");
  if (first == std::u16string::npos || last == first || text[first] != u'(' || text[last] != u')') return text;
  // The opening parenthesis must close at the very end.
  int depth = 0;
  for (size_t i = first; i <= last; ++i) {
    if (text[i] == u'(') ++depth;
    if (text[i] == u')' && --depth == 0 && i != last) return text;
  }
  if (depth != 0) return text;
  return text.substr(0, first) + text.substr(first + 1, last - first - 1) + text.substr(last + 1);
}

std::u16string StripGroupMarkers(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u" \t");
  const size_t last = text.find_last_not_of(u" \t");
  if (first == std::u16string::npos || last == first || text[first] != FormulaGroupOpen ||
      text[last] != FormulaGroupClose)
    return text;
  int depth = 0;
  for (size_t i = first; i <= last; ++i) {
    if (text[i] == FormulaGroupOpen) ++depth;
    if (text[i] == FormulaGroupClose && --depth == 0 && i != last) return text;
  }
  if (depth != 0) return text;
  return text.substr(0, first) + text.substr(first + 1, last - first - 1) + text.substr(last + 1);
}

std::u16string TakeOperand(const std::u16string& text, size_t& position) {
  if (position < text.size() && text[position] == FormulaGroupOpen) {
    int depth = 0;
    for (size_t i = position; i < text.size(); ++i) {
      if (text[i] == FormulaGroupOpen) ++depth;
      if (text[i] == FormulaGroupClose && --depth == 0) {
        const std::u16string content = text.substr(position + 1, i - position - 1);
        position = i;
        return content;
      }
    }
    // Unclosed: the rest.
    const std::u16string content = text.substr(position + 1);
    position = text.size();
    return content;
  }
  const std::u16string rest = position < text.size() ? text.substr(position) : std::u16string();
  position = text.size();
  return rest;
}

size_t MainFractionBar(const std::u16string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == FormulaGroupOpen) ++depth;
    if (text[i] == FormulaGroupClose) --depth;
    if (text[i] == u'/' && depth == 0) return i;
  }
  return std::u16string::npos;
}
