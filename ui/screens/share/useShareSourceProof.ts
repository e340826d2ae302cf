// The source proof controller of a host, kept for the host's life: fed the host's inputs on
// every render, told of every change of the repository, ended (a waiting attempt cancelled)
// when the host closes.
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import type { RepositoryChangedEvent, ShareCreateMode } from "../../bridge/records";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { isSignedIn } from "../account/account";
import type { ProofConnection } from "./proof";
import { ShareSourceProof, type ProofLink, type ShareSourceProofResult, type SourceProofInputs } from "./sourceProof";

export interface ShareSourceProofOptions {
  accountId: string;
  orgId: string;
  repositoryId: string;
  link: ProofLink | null;
  connection: ProofConnection | null;
  branch: string | null;
  mode: ShareCreateMode;
  spentReceiptId: string | null;
  onReviewStart?(branch: string): void;
  onSourceMoved?(): void;
}

// The parts of a "repository-changed" event, each null when the payload lacks it.
export const changeReason = (payload: unknown) => {
  const record = payload as { [K in keyof RepositoryChangedEvent]?: unknown } | null;
  const text = (value: unknown) => (typeof value === "string" ? value : null);
  return { repositoryId: text(record?.repositoryId), reason: text(record?.reason), operationId: text(record?.operationId) };
};

export function useShareSourceProof(options: ShareSourceProofOptions): ShareSourceProofResult {
  const client = useCoreClient();
  const t = useText();
  const signedIn = useAppData((s) => isSignedIn(s.account) && s.account.id === options.accountId);
  const callbacks = useRef(options);
  callbacks.current = options;
  const inputs: SourceProofInputs = {
    accountId: options.accountId, orgId: options.orgId, repositoryId: options.repositoryId, signedIn,
    link: options.link ? { remoteName: options.link.remoteName, providerRepositoryId: options.link.providerRepositoryId } : null,
    connection: options.connection ? { id: options.connection.id, origin: options.connection.origin,
      credentialLocation: options.connection.credentialLocation } : null,
    branch: options.branch, mode: options.mode, spentReceiptId: options.spentReceiptId,
  };
  const [proof] = useState(() => new ShareSourceProof(client, inputs, {
    openSignIn: () => navigationStore.getState().setSignInOpen(true),
    reloadRefs: (id) => appDataStore.getState().loadRefs(client, id, { force: true }),
    onReviewStart: (branch) => callbacks.current.onReviewStart?.(branch),
    onSourceMoved: () => callbacks.current.onSourceMoved?.(),
    signInOpen: () => navigationStore.getState().signInOpen,
  }, t));
  useEffect(() => { proof.setInputs(inputs); });
  const state = useStore(proof.store);
  useEffect(() => client.subscribe("repository-changed", (payload) => {
    const { repositoryId, ...change } = changeReason(payload);
    if (repositoryId === proof.store.getState().inputs.repositoryId) proof.noteRepositoryChanged(change);
  }), [client, proof]);
  useEffect(() => navigationStore.subscribe((s, before) => { if (before.signInOpen && !s.signInOpen) proof.poke(); }), [proof]);
  useEffect(() => () => proof.end(), [proof]);
  const inputsKey = JSON.stringify(inputs);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => proof.view(inputs), [proof, state, inputsKey]);
}
