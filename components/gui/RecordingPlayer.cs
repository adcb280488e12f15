using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.Text;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// A recording played back in the live image: one frame shown at a time, stepped through or
    /// played with each next frame due when the recording's timestamps say, and stopped at the
    /// last. Frames are read and converted on the window thread, as they are shown: one at a
    /// time, at the pace of a person or of the recording, never a queue of them.
    /// </summary>
    internal sealed class RecordingPlayer : IShownFrames, IDisposable
    {
        private readonly CameraPlayback recording;
        private readonly LiveImage image;
        // Window thread only, like everything here.
        private readonly System.Windows.Forms.Timer timer;
        private long index;
        private PlayedFrame frame;

        public RecordingPlayer(CameraPlayback recording, LiveImage image)
        {
            WindowThread.Require("a recording's playback");
            this.recording = recording;
            this.image = image;
            frame = recording.Frame(0);
            timer = new System.Windows.Forms.Timer();
            timer.Tick += (sender, e) => Advance();
        }

        // The shown frame, its place or whether it plays changed.
        public event EventHandler Changed;

        public CameraPlayback Recording
        {
            get { return recording; }
        }

        public long Index
        {
            get { return index; }
        }

        public long Count
        {
            get { return recording.Count; }
        }

        public PlayedFrame Frame
        {
            get { return frame; }
        }

        public bool Playing
        {
            get { return timer.Enabled; }
        }

        public void Step(int by)
        {
            timer.Stop();
            ShowAt(Math.Max(0, Math.Min(Count - 1, index + by)));
        }

        // Plays from the frame shown, or from the first once the last is shown; pauses while
        // playing.
        public void PlayOrPause()
        {
            if (timer.Enabled)
            {
                timer.Stop();
                OnChanged();
                return;
            }
            if (Count < 2)
            {
                return;
            }
            if (index >= Count - 1)
            {
                ShowAt(0);
            }
            Schedule();
            OnChanged();
        }

        public LiveBuffer Draw(LiveImage.ViewState state)
        {
            WindowThread.Require("a recording's frame");
            if (frame.Width <= 0 || frame.Height <= 0)
            {
                return null;
            }
            Placement placement = Placement.Compute(frame.Width, frame.Height, state);
            var buffer = new LiveBuffer();
            try
            {
                IntPtr pixels = buffer.Prepare(placement.TargetWidth, placement.TargetHeight);
                string refused;
                ViewFrame converted = recording.Convert(index, placement.Region, pixels, buffer.Pixels, out refused);
                buffer.Placement = placement;
                buffer.Frame = converted;
                buffer.Refused = refused;
                buffer.Arrived = Stopwatch.GetTimestamp();
                LiveBuffer drawn = buffer;
                buffer = null;
                return drawn;
            }
            finally
            {
                if (buffer != null)
                {
                    buffer.Dispose();
                }
            }
        }

        public PixelReading ReadPixel(int x, int y)
        {
            return recording.ReadPixel(index, x, y);
        }

        // "Frame 3 of 10   ID 1234   device 1234567 ns   host 8901234 ns   Mono8 640x480   Chunks
        // FrameID 1234   ExposureTime 5000": the shown frame as its recording's index has it.
        public static string Describe(PlayedFrame f, long count)
        {
            var text = new StringBuilder();
            text.AppendFormat(CultureInfo.InvariantCulture,
                              "Frame {0} of {1}   ID {2}   device {3} ns   host {4} ns   {5} {6}x{7}", f.Index + 1,
                              count, f.FrameId, f.Timestamp, f.HostTimestamp, f.PixelFormat, f.Width, f.Height);
            string before = "   Chunks   ";
            foreach (KeyValuePair<string, double> chunk in f.Chunks)
            {
                text.Append(before).Append(chunk.Key).Append(' ')
                    .Append(chunk.Value.ToString("R", CultureInfo.InvariantCulture));
                before = "   ";
            }
            return text.ToString();
        }

        public void Dispose()
        {
            WindowThread.Require("a recording's playback");
            timer.Stop();
            timer.Dispose();
            recording.Dispose();
        }

        // The next frame is due, while playing.
        private void Advance()
        {
            timer.Stop();
            ShowAt(index + 1);
            if (index < Count - 1)
            {
                Schedule();
            }
            OnChanged();
        }

        // The next frame, after the recording's time between the shown one and it.
        private void Schedule()
        {
            timer.Interval = recording.DelayAfter(index);
            timer.Start();
        }

        private void ShowAt(long at)
        {
            if (at != index || frame == null)
            {
                frame = recording.Frame(at);
                index = at;
                image.RedrawPlayed();
            }
            OnChanged();
        }

        private void OnChanged()
        {
            EventHandler handler = Changed;
            if (handler != null)
            {
                handler(this, EventArgs.Empty);
            }
        }
    }
}
