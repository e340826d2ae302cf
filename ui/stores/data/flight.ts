// The flight recorder of each repository: its events, and the recorder and watcher state the
// status bar shows (read, failed, or not read yet: never taken for "watching").
import { answered, bump, failed, type Concern, type SliceContext } from "./context";
import type { AppDataActions } from "./types";

export type FlightActions = Pick<AppDataActions, "loadFlight" | "loadFlightRecorderState"> & {
  // Whether the page has asked for this repository's timeline (answered or not yet).
  timelineAsked(id: string): boolean;
};

export function flightConcern(ctx: SliceContext): Concern<FlightActions> {
  const { set, setIn, now, catalogued } = ctx;
  // Reads of one repository's events overlap (a tab's first read, the refresh after an
  // operation): an answer older than the one stored would put back a timeline without the
  // newest events.
  const started = new Map<string, number>();
  const stored = new Map<string, number>();
  return {
    actions: {
      loadFlight: async (client, id) => {
        const seq = bump(started, id);
        const events = await client.listFlightEvents(id);
        if (seq > (stored.get(id) ?? 0) && catalogued(id)) {
          stored.set(id, seq);
          setIn("flightByRepo", id, events);
        }
        return events;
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
