// The toolkit's container. Beside the class library's alignment it keeps
// its own ordered list of children (the order of flowing and of streaming),
// grows or shrinks its height to fit children stacked from the top, can lay
// its children out in flowing rows, can become a scroll box whose toolkit
// scroll bars come and go as the content needs them, and can be panned by
// dragging its background with the mouse.
#pragma once

#include <vector>

#include "TGCBorderControl.h"
#include "TGCButton.h"  // TAlignment

class TGCScrollBar;

class TGCCustomPanel : public TGCBorderControl {
public:
  explicit TGCCustomPanel(TComponent* owner);
  ~TGCCustomPanel() override;
  VELTRIM_CLASS_INFO_DECL()

  bool FlowPanel() const { return FFlowPanel; }
  // Sorts the ordered list into reading order and realigns.
  void SetFlowPanel(bool value);
  TAlignment FlowPanelAlignment() const { return FFlowPanelAlignment; }
  void SetFlowPanelAlignment(TAlignment value);
  bool ScrollBox() const { return FScrollBox; }
  void SetScrollBox(bool value);
  bool Pannable() const { return FPannable; }
  void SetPannable(bool value) { FPannable = value; }

  // The children in the panel's own order (not owned).
  const std::vector<TControl*>& OrderedChildren() const { return FOrdered; }
  // Moves a child to the end (topMost) or the start of the ordered list and
  // realigns.
  void MoveChildInOrder(TControl* child, bool topMost);
  // MoveChildInOrder.
  void ChildZOrderChanged(TControl* child, bool topMost) override { MoveChildInOrder(child, topMost); }
  // The height of the flowed content (0 when the panel does not flow).
  int FlowHeight() const { return FFlowHeight; }
  // The height that fits the children: 0 when unknown (a scroll box, a
  // panel aligned left or right, a child placed freely).
  int NaturalHeight() const;

  TGCScrollBar* VerticalBar() const { return FVertBar; }
  TGCScrollBar* HorizontalBar() const { return FHorzBar; }

  // Measures the content and creates, removes and sets up the scroll bars.
  virtual void UpdateScrollBars();
  // The scroll bars' change handler: the children move by -Delta.
  virtual void ScrollChildren(TGCScrollBar* sender, double delta);

  // The client rectangle less the scroll bars.
  TRect ClientRect() const override;
  void WndProc(TMessage& message) override;
  void BuildDrawables() override;
  bool ApplyColors(bool hover) override;
  void Validate() override;
  void RenderInto(TGCControl& root) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  // One wheel step scrolls the vertical bar by 200.
  bool MouseWheelStep(bool down, bool underPointer) override;

  // The panel that pans now (one for the whole application), or none.
  static TGCCustomPanel* PanSource();

protected:
  void AlignControls(TControl* control, TRect& rect) override;
  // The part of UpdateScrollBars after the measuring, for a content of this
  // size (a panel that measures its content otherwise calls it from its own
  // UpdateScrollBars): creates, removes and places the bars.
  void SetUpScrollBars(int contentWidth, int contentHeight);

private:
  // One pass of the alignment; true when something it placed by needs
  // another pass (a bar came or went, a height changed).
  bool AlignOnce(TControl* control, TRect& rect);
  void FlowLayout();
  // Sets the height to fit the children, nested panels first; true when a
  // height changed.
  bool AutoHeight();
  void Pan();

  bool FFlowPanel = false;
  TAlignment FFlowPanelAlignment = taLeftJustify;
  bool FScrollBox = false;
  bool FPannable = true;
  std::vector<TControl*> FOrdered;
  TGCScrollBar* FVertBar = nullptr;
  TGCScrollBar* FHorzBar = nullptr;
  int FFlowHeight = 0;
  bool FUpdatingBars = false;
  bool FAligningChildren = false;
  bool FVertBarChanged = false;
  TPoint FPanAt{0, 0};
};
