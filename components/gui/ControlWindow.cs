using System;
using System.Drawing;
using System.Globalization;
using System.Windows.Forms;

namespace OrvixManaged.Gui
{
    /// <summary>
    /// The control dialog's window, created when first shown. Every member hands its work to the
    /// window thread. Neither the window nor this object refers to the component object, so a
    /// component the host has let go can be collected while its window is still on screen.
    /// </summary>
    internal sealed class ControlWindow : IControlWindow
    {
        // Window thread only.
        private ControlForm form;
        private string title;
        private ManagedCameraBase camera;

        public ControlWindow(string title, ManagedCameraBase camera)
        {
            this.title = title;
            this.camera = camera;
        }

        public void SetTitle(string title)
        {
            UiThread.Run(() =>
            {
                this.title = title;
                if (form != null)
                {
                    form.Text = title ?? "";
                }
            });
        }

        public void SetCamera(ManagedCameraBase camera)
        {
            UiThread.Run(() =>
            {
                this.camera = camera;
                if (form != null)
                {
                    form.Bind(camera);
                }
            });
        }

        public void Show(bool hasParent, int parent)
        {
            UiThread.Run(() =>
            {
                ControlForm f = Form();
                f.Bind(camera);
                X11.SetOwner(f, hasParent, parent);
                if (f.Visible)
                {
                    f.Activate();
                }
                else
                {
                    f.Show();
                }
            });
        }

        public void ShowModal(bool hasParent, int parent)
        {
            UiThread.Run(() =>
            {
                // A window once shown modeless comes up disabled in a modal session, so each
                // session gets a window of its own, gone when the session ends.
                if (form != null)
                {
                    form.Dispose();
                }
                ControlForm f = Form();
                f.Bind(camera);
                X11.SetOwner(f, hasParent, parent);
                try
                {
                    f.ShowDialog();
                }
                finally
                {
                    f.Dispose();
                }
            });
        }

        public void Hide()
        {
            UiThread.Run(() =>
            {
                if (form != null)
                {
                    form.Hide();
                }
            });
        }

        public bool Visible
        {
            get { return UiThread.Run(() => form != null && form.Visible); }
        }

        public void Release()
        {
            UiThread.Post(() =>
            {
                camera = null;
                if (form == null)
                {
                    return;
                }
                if (form.Visible)
                {
                    // Closing a modeless window disposes it.
                    form.Bind(null);
                }
                else
                {
                    form.Dispose();
                }
                form = null;
            });
        }

        private ControlForm Form()
        {
            if (form == null || form.IsDisposed)
            {
                var created = new ControlForm();
                created.Text = title ?? "";
                created.Disposed += (sender, e) =>
                {
                    if (form == created)
                    {
                        form = null;
                    }
                };
                form = created;
                WindowRegistry.Add(created);
            }
            return form;
        }
    }

    /// <summary>
    /// The camera's kind and identity, and its exposure time and gain, changed live in the
    /// host's camera object.
    /// </summary>
    internal sealed class ControlForm : Form
    {
        private const decimal GainSteps = 10m;  // the track bar moves in tenths of a decibel

        private readonly Label kind;
        private readonly Label identity;
        private readonly NumericUpDown exposure;
        private readonly NumericUpDown gain;
        private readonly TrackBar gainBar;
        private readonly Label status;
        private readonly Button close;
        private ManagedCameraBase camera;
        // Set while the controls are being filled from the camera, so that doing so writes
        // nothing back.
        private bool loading;
        private bool hasExposure;
        private bool hasGain;

        public ControlForm()
        {
            WindowStyle.SetUp(this, "CameraControlWindow", new Size(520, 220));
            SuspendLayout();
            Controls.Add(WindowStyle.NewHeader(out kind, out identity));

            Controls.Add(new Label
            {
                Text = "Exposure time (\u00b5s)",
                Location = new Point(12, 78),
                AutoSize = true,
            });
            exposure = new NumericUpDown
            {
                Name = "exposure",
                Location = new Point(150, 74),
                Width = 110,
                DecimalPlaces = 0,
                Increment = 100,
            };
            exposure.ValueChanged += (sender, e) => Apply(() => camera.ExposureTime = (double)exposure.Value);
            Controls.Add(exposure);

            Controls.Add(new Label { Text = "Gain (dB)", Location = new Point(12, 120), AutoSize = true });
            gain = new NumericUpDown
            {
                Name = "gain",
                Location = new Point(150, 116),
                Width = 70,
                DecimalPlaces = 1,
                Increment = 0.1m,
            };
            gain.ValueChanged += (sender, e) => Apply(() => camera.Gain = (double)gain.Value);
            Controls.Add(gain);
            gainBar = new TrackBar
            {
                Name = "gainBar",
                Location = new Point(230, 110),
                Width = 278,
                TickStyle = TickStyle.None,
                SmallChange = 1,
                LargeChange = 10,
            };
            gainBar.ValueChanged += (sender, e) => Apply(() => camera.Gain = (double)(gainBar.Value / GainSteps));
            Controls.Add(gainBar);

            status = new Label
            {
                Name = "status",
                Location = new Point(12, 186),
                Size = new Size(400, 20),
                ForeColor = Color.DarkRed,
            };
            Controls.Add(status);
            close = new Button
            {
                Name = "close",
                Text = "Close",
                Location = new Point(432, 180),
                Size = new Size(76, 28),
            };
            close.Click += (sender, e) => Close();
            Controls.Add(close);
            CancelButton = close;
            ResumeLayout(false);
            Bind(null);
        }

        // Shows the given camera and reads its settings now, so that what the host changed
        // since the last showing is what the window shows.
        public void Bind(ManagedCameraBase camera)
        {
            this.camera = camera != null && camera.IsBound ? camera : null;
            status.Text = "";
            try
            {
                Fill(this.camera);
            }
            catch (Exception e)
            {
                this.camera = null;
                Fill(null);
                status.Text = e.Message;
            }
        }

        private void Fill(ManagedCameraBase c)
        {
            loading = true;
            try
            {
                bool bound = c != null;
                // A device without one of them leaves its fields disabled instead of failing.
                hasExposure = bound && c.HasFeature("ExposureTime");
                hasGain = bound && (c.HasFeature("Gain") || c.HasFeature("GainRaw"));
                exposure.Enabled = hasExposure;
                gain.Enabled = gainBar.Enabled = hasGain;
                if (!bound)
                {
                    kind.Text = "No camera connected";
                    identity.Text = "";
                    return;
                }
                kind.Text = c.KindName + ": " + c.ModelName;
                string text = "Serial " + c.SerialNumber;
                var gige = c as ManagedGigECamera;
                if (gige != null)
                {
                    text += "   IP " + gige.IpAddress;
                }
                identity.Text = text + "   " + c.Guid;

                if (hasExposure)
                {
                    exposure.Minimum = (decimal)c.ExposureTimeMin;
                    exposure.Maximum = (decimal)c.ExposureTimeMax;
                }
                if (hasGain)
                {
                    gain.Minimum = (decimal)c.GainMin;
                    gain.Maximum = (decimal)c.GainMax;
                    gainBar.Minimum = (int)Math.Round(gain.Minimum * GainSteps);
                    gainBar.Maximum = (int)Math.Round(gain.Maximum * GainSteps);
                }
                ShowValues(c);
            }
            finally
            {
                loading = false;
            }
        }

        private void ShowValues(ManagedCameraBase c)
        {
            if (hasExposure)
            {
                exposure.Value = Clamp((decimal)Math.Round(c.ExposureTime), exposure);
            }
            if (hasGain)
            {
                decimal g = Clamp(Math.Round((decimal)c.Gain, 1), gain);
                gain.Value = g;
                gainBar.Value = (int)Math.Round(g * GainSteps);
            }
        }

        // Writes one change to the camera, then shows what the camera made of it (devices
        // clamp), or why it refused.
        private void Apply(Action write)
        {
            if (loading || camera == null)
            {
                return;
            }
            loading = true;
            try
            {
                write();
                status.Text = "";
                ShowValues(camera);
            }
            catch (Exception e)
            {
                status.Text = e.Message;
            }
            finally
            {
                loading = false;
            }
        }

        private static decimal Clamp(decimal value, NumericUpDown field)
        {
            return Math.Min(field.Maximum, Math.Max(field.Minimum, value));
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "control window \"{0}\"", Text);
        }
    }
}
