// The flight recorder of each repository: its events, and the recorder and watcher state the
// status bar shows (read, failed, or not read yet: never taken for "watching").
import { answered, bump, failed, writeAnswer, writeFailure, type Concern, type SliceContext, type SlotPair } from "./context";
import type { AppDataActions } from "./types";

const TIMELINE: SlotPair = ["flightByRepo", "flightReadByRepo"];

export type FlightActions = Pick<AppDataActions, "loadFlight" | "loadFlightRecorderState"> & {
  // Whether the page has asked for this repository's timeline (answered or not yet).
  timelineAsked(id: string): boolean;
};

export function flightConcern(ctx: SliceContext): Concern<FlightActions> {
  const { set, now, catalogued } = ctx;
  // Reads of one repository's events overlap (a tab's first read, the refresh after an
  // operation): an answer older than the one stored would put back a timeline without the
  // newest events.
  const started = new Map<string, number>();
  const stored = new Map<string, number>();
  return {
    actions: {
      loadFlight: async (client, id) => {
        const seq = bump(started, id);
        try {
          const events = await client.listFlightEvents(id);
          if (seq > (stored.get(id) ?? 0) && catalogued(id)) {
            stored.set(id, seq);
            writeAnswer(ctx, TIMELINE, id, events, () => false);
          }
          return events;
        } catch (error) {
          // Only the newest read's failure is shown: an older one was answered since.
          if (seq === started.get(id) && catalogued(id)) writeFailure(ctx, TIMELINE, id, error);
          throw error;
        }
      },
      timelineAsked: (id) => started.has(id),
      loadFlightRecorderState: async (client, id) => {
        try {
          const state = await client.getFlightRecorderState(id);
          if (catalogued(id)) {
            set((s) => ({ flightStateByRepo: { ...s.flightStateByRepo, [id]: state },
              flightStateReadByRepo: { ...s.flightStateReadByRepo, [id]: answered(state, now()) } }));
          }
          return state;
        } catch (error) {
          if (catalogued(id)) set((s) => ({ flightStateReadByRepo: { ...s.flightStateReadByRepo, [id]: failed(s.flightStateReadByRepo[id], error) } }));
          throw error;
        }
      },
    },
    forget: (id) => { started.delete(id); stored.delete(id); },
  };
}
