// The plain list view of history mode: the graph list's rows without the drawing.
import { CommitGraphList, type CommitGraphListProps } from "./CommitGraphList";

export function CommitListView(props: Omit<CommitGraphListProps, "view" | "toggleCompare">) {
  return <CommitGraphList {...props} view="list" />;
}
