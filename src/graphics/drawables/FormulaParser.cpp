#include "FormulaParser.h"

#include <algorithm>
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
    // The group markers are the reading's own: any in the text are left
    // out, so that the groups nest only as deep as the reading makes them.
    if (c == FormulaGroupOpen || c == FormulaGroupClose) {
      ++i;
      continue;
    }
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

// Deeper trees are not built: a subtree that would make its parent taller
// is read as plain text (its tokens as they stand). Emitting and freeing the
// tree recurse along its height, so this bounds them whatever the text.
constexpr int MaxTreeHeight = 2 * FormulaMaxDepth;

struct TNode {
  // Scripts: an operand (child 0) with the scripts that follow it (children
  // 1..n, their signs in Signs), one flat node however long the run.
  enum TType { Atom, Sequence, Unary, Binary, Paren, Scripts } Type;
  std::u16string Text;  // atom text; unary and binary operator; opening parenthesis
  std::u16string Close;  // closing parenthesis (may be empty when missing)
  char16_t Op = 0;
  std::vector<std::u16string> Signs;
  std::vector<std::unique_ptr<TNode>> Children;
  int Height = 1;
  // The tokens it was read from: [First, Last).
  size_t First = 0, Last = 0;
};

using TNodePtr = std::unique_ptr<TNode>;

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
      const size_t opAt = FAt;
      const TToken& op = FT[FAt++];
      const int p = Priority(op.Op);
      TNodePtr right = p == 3 ? ScriptOperand(op.Op, depth + 1) : Expression(p + 1, depth + 1);
      if (op.Op == u'/' || p == 3) {
        // Each fraction of a chain nests the one before it: the chain is
        // bounded like any nesting, its rest read as plain text.
        left = Binary(op, std::move(left), std::move(right));
        if (op.Op == u'/' && ++fractions >= FormulaMaxDepth) {
          TNodePtr parts = Node(TNode::Sequence, left->First);
          Adopt(*parts, std::move(left));
          const size_t restAt = FAt;
          std::u16string rest = Rest();
          Adopt(*parts, Leaf(std::move(rest), restAt));
          left = std::move(parts);
        }
        continue;
      }
      // Sums and products need no grouping: they stay one flat sequence
      // however long, so that nothing recurses along them.
      if (left->Type != TNode::Sequence) {
        TNodePtr parts = Node(TNode::Sequence, left->First);
        Adopt(*parts, std::move(left));
        left = std::move(parts);
      }
      Adopt(*left, Leaf(op.Text, opAt, opAt + 1));
      Adopt(*left, std::move(right));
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
  // A node read from the token at `first` on.
  TNodePtr Node(TNode::TType type, size_t first) const {
    auto n = std::make_unique<TNode>();
    n->Type = type;
    n->First = first;
    n->Last = FAt;
    return n;
  }

  // A leaf of the tokens from `first` to the cursor (or to `last`).
  TNodePtr Leaf(std::u16string text, size_t first, size_t last = std::u16string::npos) const {
    TNodePtr n = Node(TNode::Atom, first);
    n->Text = std::move(text);
    if (last != std::u16string::npos) n->Last = last;
    return n;
  }

  // Adds a child read up to the cursor. A child as tall as a tree may be is
  // read as plain text, so that no node grows taller than MaxTreeHeight.
  void Adopt(TNode& parent, TNodePtr child) const {
    if (child->Height >= MaxTreeHeight) {
      std::u16string text;
      for (size_t i = child->First; i < child->Last; ++i) text += FT[i].Text;
      child = Leaf(std::move(text), child->First, child->Last);
    }
    parent.Height = std::max(parent.Height, child->Height + 1);
    parent.Last = std::max(parent.Last, child->Last);
    parent.Children.push_back(std::move(child));
  }

  TNodePtr Binary(const TToken& op, TNodePtr left, TNodePtr right) const {
    TNodePtr n = Node(TNode::Binary, left->First);
    n->Op = op.Op;
    n->Text = op.Text;
    Adopt(*n, std::move(left));
    Adopt(*n, std::move(right));
    return n;
  }

  bool AtScript() const { return FAt < FEnd && FT[FAt].Kind == TKind::Operator && Priority(FT[FAt].Op) == 3; }

  // Operands written side by side ("2x", "sin x") bind like a product
  // without a sign, more weakly than scripts.
  TNodePtr Juxtaposed(int depth) {
    TNodePtr first = Scripted(depth);
    if (FAt >= FEnd || (FT[FAt].Kind != TKind::Atom && FT[FAt].Kind != TKind::Open)) return first;
    TNodePtr seq = Node(TNode::Sequence, first->First);
    Adopt(*seq, std::move(first));
    while (FAt < FEnd && (FT[FAt].Kind == TKind::Atom || FT[FAt].Kind == TKind::Open)) Adopt(*seq, Scripted(depth));
    return seq;
  }

  // An operand with the scripts that follow it ("E_0^2"): one flat node, so
  // that a run of any length neither nests nor recurses.
  TNodePtr Scripted(int depth) {
    TNodePtr base = Primary(depth);
    if (!AtScript()) return base;
    TNodePtr scripts = Node(TNode::Scripts, base->First);
    Adopt(*scripts, std::move(base));
    while (AtScript()) {
      const TToken& op = FT[FAt++];
      scripts->Signs.push_back(op.Text);
      Adopt(*scripts, ScriptOperand(op.Op, depth + 1));
    }
    return scripts;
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
    const size_t first = FAt;
    if (FAt >= FEnd) return Leaf(u"", first);
    const TToken& t = FT[FAt];
    if (depth > FormulaMaxDepth) {
      std::u16string rest = Rest();
      return Leaf(std::move(rest), first);
    }
    if (t.Kind == TKind::Atom) {
      ++FAt;
      return Leaf(t.Text, first);
    }
    if (t.Kind == TKind::Operator && (t.Op == u'+' || t.Op == u'-')) {
      ++FAt;
      TNodePtr n = Node(TNode::Unary, first);
      n->Text = t.Text;
      Adopt(*n, Scripted(depth + 1));
      return n;
    }
    if (t.Kind == TKind::Open) {
      ++FAt;
      TNodePtr n = Node(TNode::Paren, first);
      n->Text = t.Text;
      Adopt(*n, Expression(1, depth + 1));
      if (FAt < FEnd && FT[FAt].Kind == TKind::Close) {
        n->Close = FT[FAt++].Text;
        n->Last = FAt;
      }
      return n;
    }
    // An operator with no operand before it: the operand is empty.
    return Leaf(u"", first);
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
    case TNode::Scripts: {
      // A fraction before a script is a group (shown in parentheses).
      const TNode& base = *n.Children[0];
      std::u16string s = IsFraction(base) ? Grouped(Emit(base, true)) : Emit(base, false);
      for (size_t i = 1; i < n.Children.size(); ++i) s += n.Signs[i - 1] + Grouped(Emit(*n.Children[i], true));
      return s;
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
