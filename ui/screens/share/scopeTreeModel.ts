// The scope tree's reads: folder pages of the pinned commit, their withdrawal when a folder is
// closed or the tree goes away, the expanded folders (stored when the host gives a key), and
// the filter's debounced searches. An answer is taken only by the request that is still
// wanted: its folder's request id not withdrawn, its folder not reloaded since, its tree key
// current; a search only by its latest generation.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ShareRule, ShareTreeEntry, ShareTreePage, ShareTreeRequest, ShareTreeSearchRequest,
  ShareTreeSearchResult } from "../../bridge/records";
import { errorText } from "../../bridge/errors";
import { safeStorage, type KeyValueStorage } from "../../stores/storage";
import { translate } from "../../text";
import {
  folderRequestId, readExpanded, searchRows, TOP_FOLDER, treeKeyOf, treeRows, writeExpanded, type FolderState, type ScopeRow,
  type SearchState,
} from "./scopeRows";

export const TREE_PAGE_SIZE = 200;
export const SEARCH_DELAY_MS = 250;

export interface ScopeTreeClient {
  shareTreeChildren(orgId: string, repoId: string, request: ShareTreeRequest): Promise<ShareTreePage>;
  shareTreeSearch(orgId: string, repoId: string, request: ShareTreeSearchRequest): Promise<ShareTreeSearchResult>;
  cancelShareTreeRequest(requestId: string): Promise<unknown>;
}

export interface ScopeTreeTarget { orgId: string; repositoryId: string; sourceOid: string }
export type ScopeTreeView = "files" | "selected";

export interface ScopeTreeState {
  treeKey: string;
  folders: Readonly<Record<string, FolderState>>;
  expanded: ReadonlySet<string>;
  filter: string;
  view: ScopeTreeView;
  search: SearchState | null;
}

export const isFiltering = (state: Pick<ScopeTreeState, "filter">) => state.filter.trim() !== "";

// The lines of the list in the state's view; the selected-paths view has none of these.
export function rowsOf(state: ScopeTreeState): ScopeRow[] {
  if (!isFiltering(state)) return treeRows(state.folders, state.expanded);
  return searchRows(state.search?.treeKey === state.treeKey ? state.search : null);
}

export class ScopeTreeModel {
  readonly store: StoreApi<ScopeTreeState>;
  private target: ScopeTreeTarget | null = null;
  private rules: readonly ShareRule[] = [];
  private storageKey: string | undefined;
  private readonly storage: KeyValueStorage;
  // Request ids whose listing may be open in the back end.
  private readonly issued = new Set<string>();
  // A folder's request id is the same at every opening: its closing's cancel, still on its way,
  // would end the listing that the next opening starts. That opening waits for it.
  private readonly cancelling = new Map<string, Promise<void>>();
  // Bumped by every load of a folder, so that only the latest load's answer lands.
  private readonly loads = new Map<string, number>();
  private loadCount = 0;
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  private searchGeneration = 0;
  private disposed = false;

  constructor(private readonly client: ScopeTreeClient, { view = "files" as ScopeTreeView, storage }: { view?: ScopeTreeView; storage?: KeyValueStorage } = {}) {
    this.storage = safeStorage(storage);
    this.store = createStore<ScopeTreeState>()(() => ({
      treeKey: "", folders: {}, expanded: new Set<string>(), filter: "", view, search: null,
    }));
  }

  get state(): ScopeTreeState {
    return this.store.getState();
  }

  // The draft's rules as they are now: every request carries them.
  setRules(rules: readonly ShareRule[]) {
    this.rules = rules;
  }

  setTarget(target: ScopeTreeTarget) {
    const treeKey = treeKeyOf(target.orgId, target.repositoryId, target.sourceOid);
    this.target = target;
    if (treeKey === this.state.treeKey) return;
    this.withdrawAll();
    this.store.setState({ treeKey, folders: {} });
    this.loadFolder(TOP_FOLDER, null, null);
    if (isFiltering(this.state) && this.state.view === "files") this.scheduleSearch(0);
  }

  setStorageKey(key: string | undefined) {
    if (key === this.storageKey) return;
    this.storageKey = key;
    if (key !== undefined) this.change({ expanded: readExpanded(this.storage, key) });
  }

  toggleExpanded(entry: ShareTreeEntry) {
    if (entry.path !== null && this.state.expanded.has(entry.path)) this.collapse(entry);
    else this.expand(entry);
  }

  expand(entry: ShareTreeEntry) {
    if (entry.kind !== "dir" || entry.path === null || this.state.expanded.has(entry.path)) return;
    const expanded = new Set(this.state.expanded).add(entry.path);
    this.storeExpanded(expanded);
    this.change({ expanded });
  }

  collapse(entry: ShareTreeEntry) {
    if (entry.path === null || !this.state.expanded.has(entry.path)) return;
    const expanded = new Set(this.state.expanded);
    expanded.delete(entry.path);
    this.storeExpanded(expanded);
    this.withdraw(entry.entryId);
    const folder = this.state.folders[entry.entryId];
    if (folder && (folder.loading || folder.nextCursor !== null)) {
      // The listing is ended in the back end: the next expansion starts again.
      const { [entry.entryId]: _dropped, ...folders } = this.state.folders;
      this.loads.delete(entry.entryId);
      this.change({ expanded, folders });
    } else {
      this.change({ expanded });
    }
  }

  loadMore(folderKey: string) {
    const folder = this.state.folders[folderKey];
    if (!folder || folder.loading || folder.nextCursor === null) return;
    this.loadFolder(folderKey, folder.dir, folder.nextCursor);
  }

  retry(folderKey: string) {
    const folder = this.state.folders[folderKey];
    if (!folder || folder.error === null) return;
    this.loadFolder(folderKey, folder.dir, null);
  }

  setFilter(text: string) {
    if (text === this.state.filter) return;
    this.store.setState({ filter: text });
    if (this.state.view === "files") this.scheduleSearch(SEARCH_DELAY_MS);
    this.restoreExpanded();
  }

  setView(view: ScopeTreeView) {
    if (view === this.state.view) return;
    this.store.setState({ view });
    if (view === "selected") this.cancelPendingSearch();
    else if (this.searchStale()) this.scheduleSearch(SEARCH_DELAY_MS);
    this.restoreExpanded();
  }

  // The tree leaves the page: every listing it opened is ended.
  dispose() {
    this.disposed = true;
    this.cancelPendingSearch();
    this.withdrawAll();
  }

  private change(partial: Partial<ScopeTreeState>) {
    this.store.setState(partial);
    this.restoreExpanded();
  }

  private storeExpanded(expanded: ReadonlySet<string>) {
    if (this.storageKey !== undefined) writeExpanded(this.storage, this.storageKey, expanded);
  }

  // Folders expanded in an earlier visit (or under a collapsed parent) load once they are shown.
  private restoreExpanded() {
    const state = this.state;
    if (this.disposed || !this.target || state.view !== "files" || isFiltering(state)) return;
    for (const row of treeRows(state.folders, state.expanded)) {
      if (row.kind !== "entry" || !row.expanded) continue;
      const key = row.entry.entryId;
      if (state.folders[key] || this.issued.has(folderRequestId(state.treeKey, key))) continue;
      this.loadFolder(key, row.entry.path, null);
    }
  }

  private loadFolder(folderKey: string, dir: string | null, cursor: string | null) {
    const target = this.target;
    if (!target || this.disposed) return;
    const { treeKey } = this.state;
    const requestId = folderRequestId(treeKey, folderKey);
    const load = (this.loadCount += 1);
    this.loads.set(folderKey, load);
    this.issued.add(requestId);
    const before = this.state.folders[folderKey];
    const shown: FolderState = cursor === null || !before
      ? { dir, entries: [], nextCursor: null, loading: true, error: null }
      : { ...before, loading: true, error: null };
    this.setFolder(folderKey, shown);
    const wanted = () => !this.disposed && this.state.treeKey === treeKey && this.issued.has(requestId) && this.loads.get(folderKey) === load;
    const request: ShareTreeRequest = { sourceOid: target.sourceOid, dir, cursor, limit: TREE_PAGE_SIZE, requestId, rules: [...this.rules] };
    const read = () => this.client.shareTreeChildren(target.orgId, target.repositoryId, request);
    const cancelling = this.cancelling.get(requestId);
    (cancelling ? cancelling.then(() => (wanted() ? read() : new Promise<never>(() => undefined))) : read()).then(
      (page) => {
        if (!wanted()) return;
        // The back end ends a listing that has no more pages.
        if (page.nextCursor === null) this.issued.delete(requestId);
        const earlier = cursor === null ? [] : this.state.folders[folderKey]?.entries ?? [];
        this.setFolder(folderKey, { dir, entries: [...earlier, ...page.entries], nextCursor: page.nextCursor, loading: false, error: null });
      },
      (error: unknown) => {
        if (!wanted()) return;
        const folder = this.state.folders[folderKey] ?? shown;
        this.setFolder(folderKey, { ...folder, loading: false, error: errorText(error, translate("share.scopeTree.loadFailed")) });
      });
  }

  private setFolder(folderKey: string, folder: FolderState) {
    this.change({ folders: { ...this.state.folders, [folderKey]: folder } });
  }

  private withdraw(folderKey: string) {
    const requestId = folderRequestId(this.state.treeKey, folderKey);
    this.issued.delete(requestId);
    this.cancel(requestId);
  }

  private withdrawAll() {
    for (const requestId of [...this.issued]) this.cancel(requestId);
    this.issued.clear();
    this.loads.clear();
  }

  private cancel(requestId: string) {
    const done = this.client.cancelShareTreeRequest(requestId).then(() => undefined, () => undefined);
    this.cancelling.set(requestId, done);
    void done.then(() => { if (this.cancelling.get(requestId) === done) this.cancelling.delete(requestId); });
  }

  private searchStale() {
    const { search, treeKey, filter } = this.state;
    return isFiltering(this.state) && (search?.treeKey !== treeKey || search.query !== filter.trim());
  }

  private cancelPendingSearch() {
    if (this.searchTimer !== null) clearTimeout(this.searchTimer);
    this.searchTimer = null;
  }

  private scheduleSearch(delay: number) {
    this.cancelPendingSearch();
    if (!isFiltering(this.state)) return;
    this.searchTimer = setTimeout(() => {
      this.searchTimer = null;
      this.startSearch();
    }, delay);
  }

  private startSearch() {
    const target = this.target;
    if (!target || this.disposed) return;
    const { treeKey, search: before } = this.state;
    const query = this.state.filter.trim();
    if (query === "") return;
    const generation = (this.searchGeneration += 1);
    const same = before?.treeKey === treeKey && before.query === query;
    this.store.setState({ search: { treeKey, query, entries: same ? before.entries : [], truncated: same ? before.truncated : false,
      loading: true, error: null } });
    const latest = () => !this.disposed && generation === this.searchGeneration;
    this.client.shareTreeSearch(target.orgId, target.repositoryId, { sourceOid: target.sourceOid, query, limit: null, rules: [...this.rules] }).then(
      (answer) => {
        if (latest()) this.store.setState({ search: { treeKey, query, entries: answer.entries, truncated: answer.truncated, loading: false, error: null } });
      },
      (error: unknown) => {
        if (!latest()) return;
        this.store.setState({ search: { treeKey, query, entries: [], truncated: false, loading: false,
          error: errorText(error, translate("share.scopeTree.searchFailed")) } });
      });
  }
}
