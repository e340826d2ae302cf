// The wizard's creation flow, kept for the wizard's life: fed the wizard's inputs on every
// render, its watch turned every 20 seconds, ended when the wizard closes.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { appDataStore, navigationStore } from "../../stores";
import { safeStorage } from "../../stores/storage";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { isSignedIn } from "../account/account";
import { shareSubmissions, submissionKey, type ShareCreateDraft } from "./creation";
import { ShareCreationFlow } from "./creationFlow";
import { newShareRequestId } from "./requestIds";
import type { ShareSourceProofResult } from "./sourceProof";
import { shareOperationTracker } from "./tracker";
import { draftStorageKey } from "./wizardDraft";

export type { Prepared, SubmitState } from "./creationFlow";

export const EXPIRY_WATCH_MS = 20_000;

export interface ShareCreationOptions {
  accountId: string;
  orgId: string;
  repositoryId: string;
  draft: ShareCreateDraft | null;
  ready: boolean;
  proof: ShareSourceProofResult;
  onSourceMoved(): void;
}

export function useShareCreation({ accountId, orgId, repositoryId, draft, ready, proof, onSourceMoved }: ShareCreationOptions) {
  const t = useText();
  const client = useCoreClient();
  const latest = useRef({ proof, onSourceMoved });
  latest.current = { proof, onSourceMoved };
  const [flow] = useState(() => new ShareCreationFlow(client, { accountId, orgId, repositoryId }, shareSubmissions, shareOperationTracker, {
    reviewAgain: () => latest.current.proof.reviewAgain(),
    startAuthority: () => latest.current.proof.startAuthority(),
    markMoved: () => latest.current.proof.markMoved(),
    onSourceMoved: () => latest.current.onSourceMoved(),
    openSignIn: () => navigationStore.getState().setSignInOpen(true),
    signedInAccount: () => {
      const account = appDataStore.getState().account;
      return isSignedIn(account) ? account.id : null;
    },
    completed: (shareId) => {
      safeStorage().removeItem(draftStorageKey(accountId, orgId, repositoryId));
      const navigation = navigationStore.getState();
      navigation.publishShareCreation({ accountId, orgId, repositoryId, shareId });
      navigation.closeShareWizard();
    },
    closeWizard: () => navigationStore.getState().closeShareWizard(),
  }, t, () => newShareRequestId()));
  useEffect(() => {
    flow.setInputs({ draft, ready, authorityExpiresAt: proof.authorityExpiresAt, receipt: proof.receipt });
  });
  useEffect(() => {
    const timer = setInterval(() => flow.watch(Date.now()), EXPIRY_WATCH_MS);
    return () => {
      clearInterval(timer);
      flow.end();
    };
  }, [flow]);
  const state = useStore(flow.store);
  const stored = useStore(shareSubmissions, (s) => s.requests[submissionKey(accountId, orgId, repositoryId)]);
  const prepared = state.prepared && state.request && flow.current() === state.prepared ? state.prepared : null;
  return {
    prepared, submit: state.submit, stored, request: state.request,
    prepare: () => { void flow.prepare(); },
    create: () => { void flow.create(); },
    reconcile: () => { void flow.reconcile(); },
  };
}
